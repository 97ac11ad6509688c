#include "main_form.h"

#include <memory>
#include <utility>

#include "convert.h"
#include "form_texts.h"

namespace orvenna {

std::string FormMessage::moreText() const {
  return more == 0 ? std::string() : "... and " + std::to_string(more) + " more";
}

std::string FormMessage::plainText() const {
  std::string text = heading;
  for (const std::string& entry : entries) text += '\n' + entry;
  if (more != 0) text += '\n' + moreText();
  return text;
}

namespace {

// A message listing the report's failures first, then its warnings; long
// reports list their first entries and count the rest (a folder that is
// wrong fails every unit the same way).
FormMessage MessageOf(std::string_view heading, const Report& report) {
  FormMessage message{std::string(heading), {}, 0};
  const auto add = [&](std::string entry) {
    if (message.entries.size() < FormMessage::kListed) {
      message.entries.push_back(std::move(entry));
    } else {
      ++message.more;
    }
  };
  for (const Failure& failure : report.failures) add(FormatFailure(failure));
  for (const std::string& warning : report.warnings) {
    add(std::string(texts::kWarningPrefix) + warning);
  }
  return message;
}

// Whether `path` names a folder that exists.
bool IsFolder(const std::string& path, Env& env) {
  if (path.empty()) return false;
  std::unique_ptr<ReadableFile> file;
  return env.OpenReadable(path, file).code == ErrorCode::kIsFolder;
}

}  // namespace

FolderPicker PickerFor(FolderBox box) {
  return MarkerPicker(texts::kPickerTitle,
                      box == FolderBox::kDoc ? kDocMarkerFile : kSrcMarkerFile);
}

MainForm::MainForm(FormView& view, std::string settingsFolder, Env& env)
    : view_(view), settingsFolder_(std::move(settingsFolder)), env_(env) {}

Folders MainForm::folders() const {
  return {view_.FolderText(FolderBox::kDoc), view_.FolderText(FolderBox::kSrc)};
}

void MainForm::Tell(std::string_view heading, const Report& report) {
  view_.ShowMessage(MessageOf(heading, report));
}

void MainForm::Load() {
  Folders loaded;
  LoadFolders(settingsFolder_, loaded, env_);
  view_.SetFolderText(FolderBox::kDoc, loaded.doc);
  view_.SetFolderText(FolderBox::kSrc, loaded.src);
}

void MainForm::ConvertToSrc() {
  const Folders current = folders();
  const Report report =
      orvenna::ConvertToSrc(current.doc, current.src, {.env = &env_, .workers = DefaultWorkers()});
  if (!report.ok()) {
    // The window stays open, so that the folders can be corrected.
    Tell(!report.complete       ? texts::kNothingConverted
         : report.files.empty() ? texts::kNoSrcWritten
                                : texts::kSomeNotConverted,
         report);
    return;
  }
  if (!report.warnings.empty()) Tell(texts::kWrittenWithWarnings, report);
  view_.CloseWindow();
}

void MainForm::ConvertToHtm() {
  const Report report = orvenna::ConvertToHtm(folders().doc, {.env = &env_});
  if (!report.ok()) {
    Tell(texts::kConversionStopped, report);
    return;
  }
  view_.CloseWindow();
}

void MainForm::Exit() {
  view_.EndProgram();
}

void MainForm::Browse(FolderBox box) {
  const FolderPicker picker = PickerFor(box);
  const std::string current = view_.FolderText(box);
  const std::optional<std::string> chosen =
      view_.ShowOpen(picker, IsFolder(current, env_) ? current : std::string());
  if (!chosen) return;
  view_.SetFolderText(box, FolderFromChosenFile(*chosen, picker.marker));
}

void MainForm::Unload() {
  Failure failure = env_.CreateFolders(settingsFolder_);
  if (failure) {
    failure = std::move(failure).as("cannot make the settings folder");
  } else {
    failure = SaveFolders(settingsFolder_, folders(), env_);
  }
  if (failure) {
    view_.ShowMessage(FormMessage{std::string(texts::kNotSaved), {FormatFailure(failure)}, 0});
  }
}

}  // namespace orvenna
