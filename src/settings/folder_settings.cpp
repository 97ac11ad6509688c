#include "folder_settings.h"

#include <array>
#include <memory>
#include <optional>

#include "code_page.h"
#include "line_stream.h"
#include "names.h"
#include "output_file.h"

namespace orvenna {
namespace {

// Puts the first two lines into the fields they belong to; a field is set
// only once its line has been read to its end. A line longer than
// kLongestSettingsLine is dropped as it comes, so that it is never held.
class FirstTwoLines {
 public:
  explicit FirstTwoLines(Folders& folders) : fields_{&folders.doc, &folders.src} {}

  bool done() const { return ended_ == fields_.size(); }

  void piece(std::string_view bytes) {
    if (done() || tooLong_) return;
    if (bytes.size() > kLongestSettingsLine - line_.size()) {
      tooLong_ = true;
      std::string().swap(line_);
      return;
    }
    line_.append(bytes);
  }

  void end() {
    if (done()) return;
    *fields_[ended_++] = std::move(line_);
    line_ = std::string();
    tooLong_ = false;
  }

 private:
  std::array<std::string*, 2> fields_;
  std::string line_;
  bool tooLong_ = false;
  size_t ended_ = 0;
};

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// `text` in `encoding`, or as `loadedBytes` where it is still `loadedText`
// and the file was read in that encoding. Nothing where the text has no
// form in the encoding.
std::optional<std::string> EncodeLine(const std::string& text, const std::string& loadedText,
                                      const std::string& loadedBytes, bool sameEncoding,
                                      SettingsEncoding encoding) {
  if (sameEncoding && text == loadedText) return loadedBytes;
  if (encoding == SettingsEncoding::kCodePage) return Utf8ToCodePage(text);
  return text;
}

// Both lines of `texts` in `encoding`; nothing where one has no form in it.
std::optional<Folders> Encode(const Folders& texts, const LoadedFolders& loaded,
                              SettingsEncoding encoding) {
  const bool same = loaded.encoding == encoding || loaded.encoding == SettingsEncoding::kUndecided;
  std::optional<std::string> doc =
      EncodeLine(texts.doc, loaded.text.doc, loaded.bytes.doc, same, encoding);
  std::optional<std::string> src =
      EncodeLine(texts.src, loaded.text.src, loaded.bytes.src, same, encoding);
  if (!doc || !src) return std::nullopt;
  return Folders{std::move(*doc), std::move(*src)};
}

}  // namespace

LoadedFolders LoadFolders(std::string_view folder, Env& env) {
  LoadedFolders loaded;
  std::unique_ptr<ReadableFile> file;
  if (env.OpenReadable(JoinPath(folder, kSettingsName), file)) return loaded;
  FirstTwoLines lines(loaded.bytes);
  LineSplitter splitter;
  std::array<char, 4096> buffer{};
  while (!lines.done()) {
    size_t got = 0;
    if (file->Read(buffer, got)) break;
    if (got == 0) {
      splitter.finish(lines);
      break;
    }
    splitter.feed(std::string_view(buffer.data(), got), lines);
  }
  loaded.text = loaded.bytes;
  const Folders& bytes = loaded.bytes;
  if (IsAscii(bytes.doc) && IsAscii(bytes.src)) return loaded;
  loaded.encoding = SettingsEncoding::kUtf8;
  if (IsValidUtf8(bytes.doc) && IsValidUtf8(bytes.src)) return loaded;
  std::optional<std::string> doc = CodePageToUtf8(bytes.doc);
  std::optional<std::string> src = CodePageToUtf8(bytes.src);
  if (doc && src) {
    loaded.text = {std::move(*doc), std::move(*src)};
    loaded.encoding = SettingsEncoding::kCodePage;
  }
  return loaded;
}

Failure SaveFolders(std::string_view folder, const Folders& folders, const LoadedFolders& loaded,
                    Env& env) {
  std::optional<Folders> bytes;
  if (loaded.encoding != SettingsEncoding::kUtf8) {
    bytes = Encode(folders, loaded, SettingsEncoding::kCodePage);
  }
  if (!bytes) bytes = Encode(folders, loaded, SettingsEncoding::kUtf8);
  IoBuffers buffers;
  ReplacedFile out(env, JoinPath(folder, kSettingsName), "settings file", buffers);
  if (Failure failure = out.open()) return failure;
  for (const std::string* line : {&bytes->doc, &bytes->src}) {
    out.write(*line);
    out.write(kLineEnd);
  }
  Outcome outcome{};
  return out.commit(outcome);
}

}  // namespace orvenna
