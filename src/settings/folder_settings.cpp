#include "folder_settings.h"

#include <array>

#include "line_stream.h"
#include "names.h"
#include "output_file.h"

namespace orvenna {
namespace {

// Puts the first two lines into the fields they belong to; a field is set
// only once its line has been read to its end.
class FirstTwoLines {
 public:
  explicit FirstTwoLines(Folders& folders) : fields_{&folders.doc, &folders.src} {}

  bool done() const { return ended_ == fields_.size(); }

  void piece(std::string_view bytes) {
    if (!done()) line_.append(bytes);
  }

  void end() {
    if (done()) return;
    *fields_[ended_++] = std::move(line_);
    line_.clear();
  }

 private:
  std::array<std::string*, 2> fields_;
  std::string line_;
  size_t ended_ = 0;
};

}  // namespace

void LoadFolders(std::string_view folder, Folders& folders, Env& env) {
  std::unique_ptr<ReadableFile> file;
  if (env.OpenReadable(JoinPath(folder, kSettingsName), file)) return;
  FirstTwoLines lines(folders);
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
}

Failure SaveFolders(std::string_view folder, const Folders& folders, Env& env) {
  IoBuffers buffers;
  ReplacedFile out(env, JoinPath(folder, kSettingsName), "settings file", buffers);
  if (Failure failure = out.open()) return failure;
  for (const std::string* text : {&folders.doc, &folders.src}) {
    out.write(*text);
    out.write(kLineEnd);
  }
  Outcome outcome{};
  return out.commit(outcome);
}

}  // namespace orvenna
