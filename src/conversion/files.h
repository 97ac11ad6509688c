#pragma once
// File access for the conversions: folder listings, streamed reading of
// pages, and SRC files that replace their previous version only when complete.

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "line_stream.h"
#include "report.h"

namespace orvenna {

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();
  // Closes the descriptor; returns 0 or the errno of a failing close.
  int close();

 private:
  int fd_ = -1;
};

// The system's text for an errno value.
std::string ErrorText(int error);

// Size of the buffers used to read and write files.
inline constexpr size_t kIoBufferSize = 256 * 1024;

// The memory for reading and writing files, made once for a run and lent to
// each file in turn, so that a run over many small files does not make and
// drop it for every one.
struct IoBuffers {
  std::unique_ptr<char[]> read = std::make_unique_for_overwrite<char[]>(kIoBufferSize);
  std::unique_ptr<char[]> write = std::make_unique_for_overwrite<char[]>(kIoBufferSize);
  std::unique_ptr<char[]> compare = std::make_unique_for_overwrite<char[]>(kIoBufferSize);
};

// One entry of a folder, hidden (dot) entries excluded: a view into the
// FolderIndex that it came from.
struct FolderEntry {
  std::string_view name;
  std::string_view upper;  // the name in upper case
  bool regular = false;    // an ordinary file, or a link to one
  bool brokenLink = false;
  int error = 0;  // why it is no ordinary file: the errno, or 0 for another kind of file

  std::string reason() const;
};

// One listing of a folder, taken once, in byte order of names, with a lookup
// by upper-case name that ignores the letter case of the real names. Kept
// compact: about 30 bytes besides the names for each entry.
class FolderIndex {
 public:
  // Lists `folder` (an empty folder lists the root). On failure returns
  // nothing and fills `failure`.
  static std::optional<FolderIndex> Read(std::string_view folder, Failure& failure);

  size_t size() const { return records_.size(); }
  FolderEntry operator[](size_t i) const;

  // The positions of the ordinary files whose upper-case names end with
  // `upperEnding`, in byte order of names.
  std::vector<std::uint32_t> FilesEndingWith(std::string_view upperEnding) const;

  // The entry whose upper-case name is `upper`: among ordinary files the one
  // named exactly `upper`, else the first in byte order; an entry that is no
  // ordinary file only where no ordinary file has that name.
  std::optional<FolderEntry> Find(std::string_view upper) const;

 private:
  struct Record {
    std::uint32_t nameAt;
    std::uint32_t upperAt;
    std::uint16_t nameSize;
    std::uint16_t upperSize;
    std::uint8_t kind;
    int error;
  };

  // Names are kept in blocks that never move, so that growing the index
  // never holds two copies of it; a name never spans two blocks.
  static constexpr std::uint32_t kBlockSize = 64 * 1024;

  std::string_view text(std::uint32_t at, std::uint16_t size) const {
    return std::string_view(blocks_[at / kBlockSize].get() + at % kBlockSize, size);
  }
  // Stores `name` and returns where it is.
  std::uint32_t store(std::string_view name);

  std::vector<std::unique_ptr<char[]>> blocks_;  // every name and its upper-case form
  std::uint32_t used_ = 0;                       // position after the last name stored
  std::deque<Record> records_;                   // in byte order of names
  // Hashes of the upper-case names with their positions, in order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> byUpper_;
};

// Reads the file at `path` through `buffer` (kIoBufferSize bytes) and hands
// its lines to `lines` (see LineSplitter). Returns nothing on success, else
// the failure ("cannot open <kind>" or "cannot read <kind>", with `path` and
// the reason).
template <class LineSink>
std::optional<Failure> ReadLines(const std::string& path, std::string_view kind, LineSink& lines,
                                 char* buffer);

// Opens `path` for streamed reading; on failure returns an invalid Fd and
// sets `error`.
Fd OpenForReading(const std::string& path, int& error);

// Reads up to `size` bytes; returns the count, 0 at the end, -1 with errno.
ssize_t ReadSome(int fd, char* buffer, size_t size);

// A failure of `what` (as "cannot read") on a file of `kind` (as "page").
Failure FileFailure(std::string_view what, std::string_view kind, std::string path, int error);

template <class LineSink>
std::optional<Failure> ReadLines(const std::string& path, std::string_view kind, LineSink& lines,
                                 char* buffer) {
  int error = 0;
  Fd fd = OpenForReading(path, error);
  if (!fd) return FileFailure("cannot open", kind, path, error);
  LineSplitter splitter;
  for (;;) {
    const ssize_t got = ReadSome(fd.get(), buffer, kIoBufferSize);
    if (got < 0) return FileFailure("cannot read", kind, path, errno);
    if (got == 0) break;
    splitter.feed(std::string_view(buffer, static_cast<size_t>(got)), lines);
  }
  splitter.finish(lines);
  return std::nullopt;
}

// A file written through a hidden temporary file beside it and renamed into
// place by commit() only when complete. Until then, and whenever anything
// fails, the file of that name stays exactly as it was, and the temporary
// file is removed when the object goes. In check mode nothing is written: the
// bytes are only compared with the existing file.
class ReplacedFile {
 public:
  enum class Mode { kWrite, kCheck };

  // `kind` names the file in failures, as "SRC file" or "page". The file
  // uses the write and compare buffers of `buffers` while it lives.
  ReplacedFile(std::string folder, std::string name, std::string_view kind, Mode mode,
               IoBuffers& buffers);
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;
  ~ReplacedFile();

  // Creates the temporary file and opens the existing file for comparison.
  std::optional<Failure> open();

  // Appends bytes. A write failure is kept and reported by commit().
  void write(std::string_view bytes) {
    if (bytes.size() <= kIoBufferSize - used_) {
      std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      writeSlow(bytes);
    }
  }

  // The number of bytes written so far, and a return to such a mark: the
  // bytes after it are dropped.
  std::uint64_t mark() const { return flushed_ + used_; }
  void rollback(std::uint64_t mark);

  // Puts the file in place (write mode) or tells how it compares (check
  // mode). On failure the previous file stays and the failure is returned.
  std::optional<Failure> commit(Outcome& outcome);

  const std::string& path() const { return path_; }

 private:
  void writeSlow(std::string_view bytes);
  void flush();
  void compare(const char* bytes, size_t size);
  void removeTemporary();

  std::string folder_;
  std::string path_;
  std::string tempPath_;
  std::string_view kind_;
  Mode mode_;
  Fd temp_;
  Fd existing_;
  std::optional<std::uint64_t> existingSize_;
  bool keepMode_ = false;  // a file is being replaced: its permissions pass on
  mode_t existingMode_ = 0;
  char* buffer_;
  char* compareBuffer_;
  size_t used_ = 0;
  std::uint64_t flushed_ = 0;
  std::uint64_t equalUpTo_ = 0;  // leading bytes known to match the existing file
  bool differs_ = false;         // a difference was found at equalUpTo_
  int writeError_ = 0;
};

// Removes the temporary files that ReplacedFile left in `folder` when its
// process was killed: those whose process no longer runs. Files of running
// processes, and anything that cannot be removed, are left alone.
void RemoveStaleTemporaries(std::string_view folder);

}  // namespace orvenna
