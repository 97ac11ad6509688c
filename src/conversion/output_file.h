#pragma once
// Streamed reading of input files, and the output files of a run: compared
// with the file they would replace, and written only where they differ.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "env.h"
#include "line_stream.h"
#include "report.h"

namespace orvenna {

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

// A file that a run reads: its name, and which file it is.
struct InputFile {
  FileIdentity identity;
  std::string path;
};

// Fails, as "cannot replace <kind>", where the file that `path` leads to is
// one of `inputs`: replacing it would destroy what it is made from. Nothing
// at `path`, or nothing that can be told, is no failure.
Failure RefuseInput(Env& env, const std::string& path, std::string_view kind,
                    std::span<const InputFile> inputs);

// kOpen and "page" give "cannot open page".
std::string What(Operation operation, std::string_view kind);

// `failure` as one of `operation` on a file of `kind`, said as What gives it.
inline Failure Failed(Failure failure, Operation operation, std::string_view kind) {
  return std::move(failure).as(operation, What(operation, kind));
}

// True where a file to be read was not there when it was to be opened (not
// where it went while it was read).
inline bool NotThereWhenOpened(const Failure& failure) {
  return failure.operation == Operation::kOpen && failure.code == ErrorCode::kNotFound;
}

// True where the system refused to make a new file in the folder: the
// folder cannot be written.
inline bool NewFileRefused(const Failure& failure) {
  return failure.operation == Operation::kCreate && failure.code == ErrorCode::kAccessDenied;
}

// Reads the file at `path` through `buffer` and hands its lines to `lines`
// (see LineSplitter). On failure returns it as "cannot open <kind>" or
// "cannot read <kind>"; the lines passed on before stay passed on. A file
// whose size or modification time changed between its opening and its last
// read (an editor saving it, a sync client) fails as well: what was read
// may mix old and new text. Where `stop` holds anything but 0 it stops
// after the block it is reading, and fails with "interrupted". Where
// `identity` is given it is set to the file's identity.
template <class LineSink>
Failure ReadLines(Env& env, const std::string& path, std::string_view kind, LineSink& lines,
                  std::span<char> buffer, const std::atomic<int>* stop = nullptr,
                  FileIdentity* identity = nullptr) {
  std::unique_ptr<ReadableFile> file;
  if (Failure failure = env.OpenReadable(path, file)) {
    return Failed(std::move(failure), Operation::kOpen, kind);
  }
  FileState opened;
  if (Failure failure = file->State(opened)) {
    return Failed(std::move(failure), Operation::kRead, kind);
  }
  LineSplitter splitter;
  std::uint64_t total = 0;
  for (;;) {
    size_t got = 0;
    if (Failure failure = file->Read(buffer, got)) {
      return Failed(std::move(failure), Operation::kRead, kind);
    }
    if (got == 0) break;
    total += got;
    splitter.feed(std::string_view(buffer.data(), got), lines);
    if (stop && stop->load() != 0) return Failure{ErrorCode::kOther, "interrupted", path, {}};
  }
  FileState read;
  if (Failure failure = file->State(read)) {
    return Failed(std::move(failure), Operation::kRead, kind);
  }
  if (read.size != opened.size || read.modified != opened.modified || total != opened.size) {
    return Failure{ErrorCode::kOther, What(Operation::kRead, kind), path,
                   std::string(kind) + " changed while it was read; run again", Operation::kRead};
  }
  splitter.finish(lines);
  if (identity) *identity = opened.identity;
  return {};
}

// The buffered byte sink of an output file, with marks to return to. The
// file type `Out` takes the bytes in blocks through `append(std::string_view)`
// and is told of a return before them through `cut(std::uint64_t length)`.
template <class Out>
class OutputBuffer {
 public:
  explicit OutputBuffer(std::span<char> buffer) : buffer_(buffer) {}
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Appends bytes.
  void write(std::string_view bytes) {
    if (bytes.size() <= buffer_.size() - used_) {
      std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      writeSlow(bytes);
    }
  }

  // The number of bytes written so far, and a return to such a mark: the
  // bytes after it are dropped.
  std::uint64_t mark() const { return flushed_ + used_; }
  void rollback(std::uint64_t mark) {
    if (mark >= flushed_) {
      used_ = static_cast<size_t>(mark - flushed_);
      return;
    }
    used_ = 0;
    flushed_ = mark;
    static_cast<Out*>(this)->cut(mark);
  }

 protected:
  // Passes the buffered bytes on.
  void flush() {
    if (used_ == 0) return;
    static_cast<Out*>(this)->append(std::string_view(buffer_.data(), used_));
    flushed_ += used_;
    used_ = 0;
  }

 private:
  void writeSlow(std::string_view bytes) {
    while (!bytes.empty()) {
      if (used_ == buffer_.size()) flush();
      const size_t take = std::min(bytes.size(), buffer_.size() - used_);
      std::memcpy(buffer_.data() + used_, bytes.data(), take);
      used_ += take;
      bytes.remove_prefix(take);
    }
  }

  std::span<char> buffer_;
  size_t used_ = 0;
  std::uint64_t flushed_ = 0;
};

// Compares a stream of bytes, as it is made, with an existing file, and
// knows the exact position of the first difference, also after the stream
// is cut back.
class Comparison {
 public:
  // Compares with the file at `path`, reading through `buffer`.
  Comparison(Env& env, std::string path, std::span<char> buffer)
      : env_(env), path_(std::move(path)), buffer_(buffer) {}

  // Opens the existing file. A missing one is no failure: everything then
  // differs. Any other failure is returned, and everything differs as well.
  Failure open();

  // Compares the next bytes of the stream; fails only when the existing file
  // cannot be read.
  Failure append(std::string_view bytes);
  // The stream is cut back to `length` bytes.
  void cut(std::uint64_t length);

  // True while the stream so far is a prefix of the existing file.
  bool matching() const { return firstDifference_ == kNone; }
  // Where the stream first differs from the existing file: its length or
  // the file's size, whichever is smaller, when one is a prefix of the other.
  std::uint64_t firstDifference() const;
  // True when the stream is exactly the existing file.
  bool same() const { return matching() && file_ && length_ == file_->size(); }
  bool exists() const { return file_ != nullptr; }
  // The length of the stream so far.
  std::uint64_t length() const { return length_; }
  // The existing file, where there is one.
  ReadableFile* file() const { return file_.get(); }
  // Counts the line ends ('\n') of the existing file before `offset`, on
  // top of `lines`, reading through this comparison's buffer.
  Failure CountLineEnds(std::uint64_t offset, std::uint64_t& lines);
  // Lets go of the existing file, so that nothing holds it open while it is
  // replaced; only same() and exists() may be asked after it.
  void close() { file_.reset(); }
  const std::string& path() const { return path_; }

 private:
  static constexpr std::uint64_t kNone = UINT64_MAX;

  Env& env_;
  std::string path_;
  std::span<char> buffer_;
  std::unique_ptr<ReadableFile> file_;
  std::uint64_t length_ = 0;               // bytes of the stream so far
  std::uint64_t firstDifference_ = kNone;  // where the stream first differs
};

// An output that writes nothing: it tells how the stream compares with the
// file of its name.
class CheckedFile : public OutputBuffer<CheckedFile> {
 public:
  // `kind` names the file in failures, as "SRC file". The file uses the
  // write and compare buffers of `buffers` while it lives.
  CheckedFile(Env& env, std::string path, std::string_view kind, IoBuffers& buffers);

  // Opens the existing file; one that exists but cannot be opened fails.
  Failure open();
  // Sets the result's outcome to kUnchanged, kStale (with the line of the
  // first difference, and whether only line ends differ) or kMissing; fails
  // when the file cannot be read.
  Failure finish(FileResult& result);

  const std::string& path() const { return comparison_.path(); }

 private:
  friend class OutputBuffer<CheckedFile>;
  void append(std::string_view bytes);
  void cut(std::uint64_t length);
  // Compares the stream from the first difference on with the rest of the
  // existing file, both without their CR bytes.
  Failure compareWithoutCr(std::string_view bytes);
  // Reads the existing file's next byte that is no CR, at or after
  // `existingAt_`; false at its end.
  Failure nextExistingByte(bool& got, char& byte);

  std::string_view kind_;
  // The compare buffer, in two halves that each have one owner: the
  // comparison's, and the block of the comparison without CR bytes, which
  // must outlive any reading the comparison does.
  Comparison comparison_;
  std::span<char> crFreeBlock_;
  Failure failure_;
  // The comparison without CR bytes: where it is in the existing file, a
  // block of it, and whether the two still match that way.
  std::uint64_t existingAt_ = 0;
  size_t blockAt_ = 0;
  size_t blockLen_ = 0;
  bool crFreeStarted_ = false;
  bool crFreeMatching_ = true;
};

// An output that replaces the file of its name when complete, and only when
// its bytes differ: while they match the existing file nothing is written;
// at the first difference a temporary file beside it is made, given the
// matching bytes and then the rest, and commit() puts it in place. Until
// then, and whenever anything fails, the file stays exactly as it was, and
// the temporary file is removed when the object goes.
class ReplacedFile : public OutputBuffer<ReplacedFile> {
 public:
  // `kind` names the file in failures, as "SRC file" or "page". The file
  // uses the write and compare buffers of `buffers` while it lives.
  ReplacedFile(Env& env, std::string path, std::string_view kind, IoBuffers& buffers);

  // Opens the existing file for comparing. A file that cannot be read is
  // simply replaced; fails only for a name too long for the file system.
  Failure open();

  // Puts the file in place where its bytes differ (kWritten) or leaves the
  // existing one (kUnchanged). On failure the previous file stays and the
  // failure is returned: the first of any that occurred while writing, or
  // that the file is one of `inputs` (see RefuseInput).
  Failure commit(Outcome& outcome, std::span<const InputFile> inputs = {});

  const std::string& path() const { return comparison_.path(); }

 private:
  friend class OutputBuffer<ReplacedFile>;
  void append(std::string_view bytes);
  void cut(std::uint64_t length);
  // Makes the temporary file, where there is none yet, and gives it the
  // stream's bytes up to `length`, which match the existing file.
  Failure catchUp(std::uint64_t length);

  Env& env_;
  std::string_view kind_;
  std::span<char> copyBuffer_;
  Comparison comparison_;
  std::unique_ptr<TemporaryFile> temp_;
  std::uint64_t length_ = 0;      // bytes of the stream so far
  std::uint64_t tempLength_ = 0;  // bytes in the temporary file
  Failure failure_;               // the first failure while writing
};

// Puts a file holding exactly `bytes` at `path`, through a temporary file
// beside it, also where the file held those bytes already (so that its time
// is new). On failure the previous file stays; the failure names `kind`.
Failure WriteWholeFile(Env& env, const std::string& path, std::string_view kind,
                       std::string_view bytes);

}  // namespace orvenna
