#include "main_form.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "convert.h"
#include "form_texts.h"

namespace orvenna {

namespace {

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

// A conversion on a thread of its own. The worker writes what the window
// reads under `lock`; the window's thread owns the rest.
struct MainForm::ActiveRun {
  std::atomic<int> stop{0};
  std::mutex lock;
  size_t done = 0;    // under `lock`
  size_t units = 0;   // under `lock`
  std::string next;   // under `lock`
  bool over = false;  // under `lock`; `report` is complete once set
  Report report;
  Folders folders;  // as they were when the run started
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  After after = After::kNothing;
  bool cancelled = false;  // by the user, who is told how far it came
  bool progressShown = false;
  std::jthread worker;  // declared last: joined before the rest goes
};

MainForm::MainForm(FormView& view, SettingsPlaces settings, Env& env)
    : view_(view), settings_(std::move(settings)), env_(env) {}

// A run still going is stopped; its thread is joined as it goes.
MainForm::~MainForm() {
  if (run_) run_->stop.store(1);
}

std::string FolderFromBoxText(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string(text);
  const std::string_view trimmed = text.substr(first, text.find_last_not_of(' ') + 1 - first);
  // Quotes around nothing, or quotes inside, are no quoted path.
  if (trimmed.size() < 3 || trimmed.front() != '"' || trimmed.back() != '"' ||
      trimmed.substr(1, trimmed.size() - 2).find('"') != std::string_view::npos) {
    return std::string(text);
  }
  return std::string(trimmed.substr(1, trimmed.size() - 2));
}

// A box whose text is still what the face made of the loaded text stands
// for that: the bytes of a folder that the face cannot show as they are.
std::string MainForm::FolderText(FolderBox box) const {
  const bool doc = box == FolderBox::kDoc;
  std::string text = view_.FolderText(box);
  if (text == (doc ? shown_.doc : shown_.src)) return doc ? loaded_.text.doc : loaded_.text.src;
  return text;
}

Folders MainForm::folders() {
  Folders current;
  for (const FolderBox box : {FolderBox::kDoc, FolderBox::kSrc}) {
    const std::string text = FolderText(box);
    std::string folder = FolderFromBoxText(text);
    if (folder != text) view_.SetFolderText(box, folder);
    (box == FolderBox::kDoc ? current.doc : current.src) = std::move(folder);
  }
  return current;
}

void MainForm::Tell(std::string_view heading, const Report& report, const Folders& shown) {
  view_.ShowMessage(ReportMessage(heading, report, shown.doc, shown.src));
}

void MainForm::Load() {
  loaded_ = LoadFolders(settings_.read, env_);
  view_.SetFolderText(FolderBox::kDoc, loaded_.text.doc);
  view_.SetFolderText(FolderBox::kSrc, loaded_.text.src);
  shown_ = {view_.FolderText(FolderBox::kDoc), view_.FolderText(FolderBox::kSrc)};
}

// An empty box would convert from or into the root folder: the user is
// asked to fill it instead.
bool MainForm::FoldersTyped(const Folders& current) {
  if (current.doc.empty() || current.src.empty()) {
    view_.ShowMessage(
        PlainMessage(current.doc.empty() ? texts::kNoDocFolder : texts::kNoSrcFolder));
    return false;
  }
  return true;
}

void MainForm::ConvertToSrc() {
  if (running()) return;  // one run at a time
  const Folders current = folders();
  if (!FoldersTyped(current)) return;
  run_ = std::make_unique<ActiveRun>();
  ActiveRun& run = *run_;
  run.folders = current;
  view_.RunStarted();
  run.worker = std::jthread([&run, current, env = &env_, view = &view_] {
    RunOptions options{.onProgress =
                           [&run](const Progress& progress) {
                             const std::lock_guard held(run.lock);
                             run.done = progress.done;
                             run.units = progress.units;
                             run.next = progress.next;
                           },
                       .checkFolders = true,
                       .stop = &run.stop,
                       .env = env,
                       .workers = DefaultWorkers()};
    Report report;
    try {
      report = orvenna::ConvertToSrc(current.doc, current.src, options);
    } catch (const std::exception& error) {
      report.failures.push_back(
          Failure{ErrorCode::kOther, "the conversion failed", current.doc, error.what()});
      report.complete = false;
    }
    {
      const std::lock_guard held(run.lock);
      run.report = std::move(report);
      run.over = true;
    }
    view->TickSoon();
  });
}

void MainForm::Tick() {
  if (!run_) return;
  ActiveRun& run = *run_;
  size_t done = 0, units = 0;
  std::string next;
  bool over = false;
  {
    const std::lock_guard held(run.lock);
    done = run.done;
    units = run.units;
    next = run.next;
    over = run.over;
  }
  if (over) {
    run.worker.join();
    const Report report = std::move(run.report);
    const Folders shown = std::move(run.folders);
    const After after = run.after;
    const bool cancelled = run.cancelled;
    run_.reset();
    view_.RunEnded();
    if (after == After::kExit) return End();
    if (after == After::kClose) return Close();
    if (cancelled && !report.complete) {
      // What is on disk: a unit put in place just before the stop counts,
      // the one dropped in the middle does not.
      const size_t converted = static_cast<size_t>(
          std::count_if(report.files.begin(), report.files.end(), [](const FileResult& file) {
            return file.outcome == Outcome::kWritten || file.outcome == Outcome::kUnchanged;
          }));
      Tell("The conversion was cancelled: " + std::to_string(converted) + " of " +
               std::to_string(units) + " units were converted" +
               (converted < units ? ", the rest were not." : "."),
           report, shown);
      return;
    }
    Finish(report, shown);
    return;
  }
  if (!run.progressShown && std::chrono::steady_clock::now() - run.started < progressDelay_) {
    return;
  }
  run.progressShown = true;
  view_.ShowProgress(units == 0
                         ? std::string("Looking for units...")
                         : "Converted " + std::to_string(done) + " of " + std::to_string(units) +
                               " units" + (next.empty() ? std::string() : "; now " + next),
                     done, units);
}

void MainForm::Cancel() {
  if (!run_) return;
  run_->cancelled = true;
  run_->stop.store(1);
}

bool MainForm::QueryClose() {
  if (gone_) return false;
  if (!run_) return true;
  if (run_->after == After::kNothing) run_->after = After::kClose;
  run_->stop.store(1);
  return false;
}

void MainForm::EndSession() {
  if (gone_) return view_.EndProgram();
  const bool exit = run_ && run_->after == After::kExit;
  StopRun();
  if (exit) return End();
  Close();
}

void MainForm::Close() {
  if (!gone_) view_.CloseWindow();
}

void MainForm::End() {
  if (gone_) return;
  gone_ = true;
  view_.EndProgram();
}

void MainForm::StopRun() {
  if (!run_) return;
  run_->stop.store(1);
  run_->worker.join();
  run_.reset();
  view_.RunEnded();
}

void MainForm::Finish(const Report& report, const Folders& shown) {
  if (!report.ok()) {
    // The window stays open, so that the folders can be corrected.
    Tell(!report.complete       ? texts::kNothingConverted
         : report.files.empty() ? texts::kNoSrcWritten
                                : texts::kSomeNotConverted,
         report, shown);
    return;
  }
  if (!report.warnings.empty()) Tell(texts::kWrittenWithWarnings, report, shown);
  Close();
}

void MainForm::ConvertToHtm() {
  const Folders current = folders();
  const Report report = orvenna::ConvertToHtm(current.doc, {.env = &env_});
  if (!report.ok()) {
    Tell(texts::kConversionStopped, report, {current.doc, {}});
    return;
  }
  Close();
}

void MainForm::Exit() {
  if (run_) {
    if (run_->after == After::kNothing) run_->after = After::kExit;
    run_->stop.store(1);
    return;
  }
  End();
}

void MainForm::Browse(FolderBox box) {
  const FolderPicker picker = PickerFor(box);
  const std::string current = FolderFromBoxText(FolderText(box));
  const std::optional<std::string> chosen =
      view_.ShowOpen(picker, IsFolder(current, env_) ? current : std::string());
  if (!chosen) return;
  view_.SetFolderText(box, FolderFromChosenFile(*chosen, picker.marker));
}

void MainForm::Drop(FolderBox box, std::span<const std::string> items) {
  if (run_ || items.empty()) return;
  const std::string& item = items.front();
  const std::string folder = FolderFromDroppedItem(item, IsFolder(item, env_));
  if (!folder.empty()) view_.SetFolderText(box, folder);
}

void MainForm::Unload() {
  if (gone_) return;
  gone_ = true;
  Failure failure = env_.CreateFolders(settings_.save);
  if (failure) {
    failure = std::move(failure).as("cannot make the settings folder");
  } else {
    failure = SaveFolders(settings_.save, folders(), loaded_, env_);
  }
  if (failure) {
    view_.ShowMessage(
        ReportMessage(texts::kNotSaved, Report{{}, {std::move(failure)}, {}, true}, {}, {}));
  }
}

}  // namespace orvenna
