#include "folder_settings.h"

#include <array>

#include "files.h"
#include "line_stream.h"
#include "names.h"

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

void LoadFolders(std::string_view folder, Folders& folders) {
  int error = 0;
  Fd fd = OpenForReading(JoinPath(folder, kSettingsName), error);
  if (!fd) return;
  FirstTwoLines lines(folders);
  LineSplitter splitter;
  std::array<char, 4096> buffer{};
  while (!lines.done()) {
    const ssize_t got = ReadSome(fd.get(), buffer.data(), buffer.size());
    if (got < 0) break;
    if (got == 0) {
      splitter.finish(lines);
      break;
    }
    splitter.feed(std::string_view(buffer.data(), static_cast<size_t>(got)), lines);
  }
}

std::optional<Failure> SaveFolders(std::string_view folder, const Folders& folders) {
  IoBuffers buffers;
  ReplacedFile out(std::string(folder), std::string(kSettingsName), "settings file",
                   ReplacedFile::Mode::kWrite, buffers);
  if (auto failure = out.open()) return failure;
  for (const std::string* text : {&folders.doc, &folders.src}) {
    out.write(*text);
    out.write(kLineEnd);
  }
  Outcome outcome{};
  return out.commit(outcome);
}

}  // namespace orvenna
