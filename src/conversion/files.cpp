/*
 * Gives the conversions their POSIX file access: an owning descriptor, a folder listing packed
 * into fixed blocks and searched by hashed upper-case name, streamed reads, and ReplacedFile,
 * which writes through a temporary file and renames it over the target. A ReplacedFile is used as
 * open(), then write(), mark() and rollback() in any order, then commit(). Bytes collect in a
 * borrowed buffer, and each flush writes them to the temporary file and also compares them with
 * the existing file, so commit() can leave an identical file untouched. Temporary names carry the
 * writer's process id, which RemoveStaleTemporaries uses to tell abandoned files from live ones.
 */
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <utility>

#include "names.h"

namespace orvenna {

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

Fd::~Fd() {
  close();
}

int Fd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int Fd::close() {
  if (fd_ < 0) return 0;
  // Released first, so the object holds -1 even when close fails, and the descriptor is never
  // closed twice.
  const int result = ::close(release());
  // A close interrupted by a signal has still released the descriptor.
  return (result == 0 || errno == EINTR) ? 0 : errno;
}

std::string ErrorText(int error) {
  return std::strerror(error);
}

namespace {

// Closes a directory stream when it goes.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

enum Kind : std::uint8_t { kRegular, kDirectory, kBrokenLink, kOther };

std::size_t HashName(std::string_view name) {
  return std::hash<std::string_view>{}(name);
}

// What kind of file an entry is, following links.
Kind KindOf(const std::string& folder, const dirent& item, int& error) {
  // DT_LNK and DT_UNKNOWN (file systems that leave the type unset) say nothing about the target,
  // so stat, which follows links, decides; a failing stat on a link marks it broken and keeps the
  // errno.
  unsigned char type = item.d_type;
  if (type == DT_LNK || type == DT_UNKNOWN) {
    struct stat info {};
    if (stat(JoinPath(folder, item.d_name).c_str(), &info) != 0) {
      error = errno;
      return type == DT_LNK ? kBrokenLink : kOther;
    }
    type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_UNKNOWN;
  }
  if (type == DT_REG) return kRegular;
  if (type == DT_DIR) {
    // EISDIR lets reason() name a folder; FIFOs, sockets and devices keep error 0 and read as not
    // an ordinary file.
    error = EISDIR;
    return kDirectory;
  }
  return kOther;
}

}  // namespace

std::string FolderEntry::reason() const {
  if (error == 0) return "not an ordinary file";
  return (brokenLink ? "broken link: " : "") + ErrorText(error);
}

std::optional<FolderIndex> FolderIndex::Read(std::string_view folder, Failure& failure) {
  // An empty folder opens the root, but failures still report the folder as it was given.
  const std::string path(folder.empty() ? std::string(1, kSeparator) : std::string(folder));
  const std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
  if (!dir) {
    failure = FileFailure("cannot list", "folder", std::string(folder), errno);
    return std::nullopt;
  }
  FolderIndex index;
  const std::string folderText(folder);
  for (;;) {
    // readdir returns null both at the end and on error; errno, cleared before each call, tells
    // the two apart.
    errno = 0;
    const dirent* item = readdir(dir.get());
    if (item == nullptr) {
      if (errno != 0) {
        failure = FileFailure("cannot list", "folder", std::string(folder), errno);
        return std::nullopt;
      }
      break;
    }
    const std::string_view name(item->d_name);
    if (name.front() == '.') continue;
    const std::string upper = ToUpperName(name);
    // Going on only while fewer than 65534 blocks exist leaves room for the two blocks one entry
    // can add, so at most 65535 blocks exist and every offset fits a uint32_t.
    if (index.blocks_.size() >= UINT32_MAX / kBlockSize - 1) {
      failure = FileFailure("cannot list", "folder", std::string(folder), EOVERFLOW);
      return std::nullopt;
    }
    Record record{};
    record.nameAt = index.store(name);
    record.nameSize = static_cast<std::uint16_t>(name.size());
    record.upperAt = index.store(upper);
    record.upperSize = static_cast<std::uint16_t>(upper.size());
    record.kind = KindOf(folderText, *item, record.error);
    index.records_.push_back(record);
  }
  const auto name = [&index](const Record& r) { return index.text(r.nameAt, r.nameSize); };
  // byUpper_ stores record positions, so it must be built after this sort or its positions would
  // point at other entries.
  std::sort(index.records_.begin(), index.records_.end(),
            [&](const Record& a, const Record& b) { return name(a) < name(b); });

  // Ordered by a hash of the upper-case name, so that Find compares numbers
  // and looks at names only where the hash matches.
  index.byUpper_.resize(index.records_.size());
  for (std::uint32_t i = 0; i < index.byUpper_.size(); ++i) {
    const Record& r = index.records_[i];
    index.byUpper_[i] = {HashName(index.text(r.upperAt, r.upperSize)), i};
  }
  std::sort(index.byUpper_.begin(), index.byUpper_.end());
  return index;
}

std::uint32_t FolderIndex::store(std::string_view name) {
  // A name is at most 255 bytes, its upper-case form at most three times that.
  const auto end = static_cast<std::uint32_t>(blocks_.size() * kBlockSize);
  // With no block yet, end and used_ are both 0, so the first name opens a block; a name that does
  // not fit the rest of the current block starts a new one, and that rest stays unused.
  if (end - used_ < name.size()) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
    used_ = end;
  }
  const std::uint32_t at = used_;
  std::memcpy(blocks_.back().get() + at % kBlockSize, name.data(), name.size());
  used_ += static_cast<std::uint32_t>(name.size());
  return at;
}

FolderEntry FolderIndex::operator[](size_t i) const {
  const Record& r = records_[i];
  return {text(r.nameAt, r.nameSize), text(r.upperAt, r.upperSize), r.kind == kRegular,
          r.kind == kBrokenLink, r.error};
}

std::vector<std::uint32_t> FolderIndex::FilesEndingWith(std::string_view upperEnding) const {
  std::vector<std::uint32_t> found;
  for (std::uint32_t i = 0; i < records_.size(); ++i) {
    const Record& r = records_[i];
    if (r.kind == kRegular && text(r.upperAt, r.upperSize).ends_with(upperEnding)) {
      found.push_back(i);
    }
  }
  return found;
}

std::optional<FolderEntry> FolderIndex::Find(std::string_view upper) const {
  const std::uint32_t hash = HashName(upper);
  // Among the entries of this upper-case name: ordinary files first, the one
  // named exactly so first among them, then byte order (their positions).
  std::optional<FolderEntry> best;
  // false sorts before true, so a regular file beats any other kind and an exact name beats a case
  // variant: among regular pump.htm and PUMP.HTM, a lookup of PUMP.HTM picks PUMP.HTM.
  const auto rank = [&upper](const FolderEntry& e) {
    return std::pair(!e.regular, e.name != upper);
  };
  // lower_bound with position 0 finds the first pair of this hash; pairs are walked while the hash
  // matches, and the text is compared because different names can share a hash.
  for (auto it =
           std::lower_bound(byUpper_.begin(), byUpper_.end(), std::pair(hash, std::uint32_t{0}));
       it != byUpper_.end() && it->first == hash; ++it) {
    const FolderEntry entry = (*this)[it->second];
    // Strict < keeps the earlier of two equal ranks, and pairs arrive in position order, so ties
    // go to the first name in byte order.
    if (entry.upper == upper && (!best || rank(entry) < rank(*best))) best = entry;
  }
  return best;
}

Fd OpenForReading(const std::string& path, int& error) {
  // Non-blocking, so that a FIFO put in a page's place cannot hang the run.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) {
    error = errno;
    return fd;
  }
  struct stat info {};
  // Checked on the opened descriptor rather than the path, so the answer is about the file
  // actually opened; a folder gives EISDIR, anything else not regular gives EINVAL.
  if (fstat(fd.get(), &info) != 0) {
    error = errno;
    return Fd();
  }
  if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return Fd();
  }
  return fd;
}

ssize_t ReadSome(int fd, char* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

namespace {

constexpr std::string_view kTempStart = ".orvenna-";
constexpr std::string_view kTempEnd = ".tmp";

// Writes all of `bytes` at the file's offset; returns 0 or the errno.
int WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, bytes, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += done;
    size -= static_cast<size_t>(done);
  }
  return 0;
}

// The process that made a temporary file of this name, or 0 if the name is
// not one of ours.
pid_t TemporaryOwner(std::string_view name) {
  // Matches the names open() makes, as .orvenna-1234-1a2b3c4d.tmp for process 1234; at most ten
  // digits are read and a '-' must follow them, so eleven digits or no digits give 0.
  if (!name.starts_with(kTempStart) || !name.ends_with(kTempEnd)) return 0;
  name.remove_prefix(kTempStart.size());
  long pid = 0;
  size_t digits = 0;
  while (digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9') {
    pid = pid * 10 + (name[digits++] - '0');
  }
  if (digits == 0 || digits >= name.size() || name[digits] != '-') return 0;
  return static_cast<pid_t>(pid);
}

}  // namespace

void RemoveStaleTemporaries(std::string_view folder) {
  const std::string path(folder.empty() ? std::string(1, kSeparator) : std::string(folder));
  const std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
  if (!dir) return;
  while (const dirent* item = readdir(dir.get())) {
    const pid_t owner = TemporaryOwner(item->d_name);
    if (owner <= 0 || owner == getpid()) continue;
    // Signal 0 only probes: success, or any error but ESRCH (as EPERM for another user's process),
    // means the owner still runs, so only a vanished owner's file is unlinked; unlink failures are
    // ignored.
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    ::unlink(JoinPath(folder, item->d_name).c_str());
  }
}

// Only pointers into `buffers` and a view of `kind` are kept, so both must outlive the object.
ReplacedFile::ReplacedFile(std::string folder, std::string name, std::string_view kind, Mode mode,
                           IoBuffers& buffers)
    : folder_(std::move(folder)),
      path_(JoinPath(folder_, name)),
      kind_(kind),
      mode_(mode),
      buffer_(buffers.write.get()),
      compareBuffer_(buffers.compare.get()) {}

Failure FileFailure(std::string_view what, std::string_view kind, std::string path, int error) {
  std::string text(what);
  text += ' ';
  text += kind;
  return Failure{std::move(text), std::move(path), ErrorText(error), error};
}

ReplacedFile::~ReplacedFile() {
  removeTemporary();
}

void ReplacedFile::removeTemporary() {
  // A temp_ that was never opened, or that commit() already closed, is not unlinked here, so a
  // renamed file is never removed.
  if (temp_) {
    temp_.close();
    ::unlink(tempPath_.c_str());
  }
}

std::optional<Failure> ReplacedFile::open() {
  int error = 0;
  Fd existing = OpenForReading(path_, error);
  if (existing) {
    struct stat info {};
    if (fstat(existing.get(), &info) == 0) {
      existingSize_ = static_cast<std::uint64_t>(info.st_size);
      keepMode_ = true;
      existingMode_ = info.st_mode & 07777;
      existing_ = std::move(existing);
    }
  } else if (error != ENOENT && mode_ == Mode::kCheck) {
    // Check mode cannot compare against a file it cannot read, so any error but ENOENT fails;
    // write mode goes on and replaces the file.
    return FileFailure("cannot read", kind_, path_, error);
  } else if (struct stat info{}; ::stat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    // Not readable, so not comparable, but its permissions still pass on.
    keepMode_ = true;
    existingMode_ = info.st_mode & 07777;
  }
  if (mode_ == Mode::kCheck) return std::nullopt;

  // A fresh name each try; O_EXCL never takes over another file, and the
  // mode lets the umask decide the permissions of a new file.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char unique[48];
    std::snprintf(unique, sizeof unique, "%ld-%08x", static_cast<long>(getpid()),
                  static_cast<unsigned>(random()));
    // Kept beside the target because rename() moves a file only within one file system.
    tempPath_ = JoinPath(folder_, std::string(kTempStart) + unique + std::string(kTempEnd));
    temp_ = Fd(::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (temp_) return std::nullopt;
    if (errno != EEXIST) break;
  }
  return FileFailure("cannot create", kind_, path_, errno);
}

void ReplacedFile::writeSlow(std::string_view bytes) {
  while (!bytes.empty()) {
    // Flushes only a full buffer: with 10 bytes free and 30 to write, 10 are copied, the buffer is
    // flushed, then 20 are copied.
    if (used_ == kIoBufferSize) flush();
    const size_t take = std::min(bytes.size(), kIoBufferSize - used_);
    std::memcpy(buffer_ + used_, bytes.data(), take);
    used_ += take;
    bytes.remove_prefix(take);
  }
}

void ReplacedFile::flush() {
  if (used_ == 0) return;
  // Compared before writing; flushed_ advances even after a write error, so mark() keeps counting
  // the caller's bytes.
  compare(buffer_, used_);
  if (temp_ && writeError_ == 0) writeError_ = WriteAll(temp_.get(), buffer_, used_);
  flushed_ += used_;
  used_ = 0;
}

void ReplacedFile::compare(const char* bytes, size_t size) {
  // Once a difference is known, later bytes cannot make the files equal, so comparing stops.
  if (differs_ || equalUpTo_ != flushed_) return;
  if (!existing_ || flushed_ + size > *existingSize_) {
    differs_ = true;
    return;
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t got =
        ::pread(existing_.get(), compareBuffer_, size - done, static_cast<off_t>(flushed_ + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || std::memcmp(compareBuffer_, bytes + done, static_cast<size_t>(got))) {
      differs_ = true;
      return;
    }
    done += static_cast<size_t>(got);
  }
  equalUpTo_ += size;
}

void ReplacedFile::rollback(std::uint64_t to) {
  // A mark still inside the buffer only shortens it: flushed_ 1000, used_ 50 and mark 1020 leave
  // used_ 20.
  if (to >= flushed_) {
    used_ = static_cast<size_t>(to - flushed_);
    return;
  }
  used_ = 0;
  flushed_ = to;
  // differs_ was about the byte at equalUpTo_; when the mark reaches back to it, that byte is
  // dropped, so the difference is forgotten and the rewritten bytes are compared anew.
  if (equalUpTo_ > to) equalUpTo_ = to;
  if (equalUpTo_ == to) differs_ = false;
  // Cut back and repositioned so the next flush writes at the mark; a failure here is kept like a
  // write error.
  if (temp_ && writeError_ == 0) {
    if (::ftruncate(temp_.get(), static_cast<off_t>(to)) != 0 ||
        ::lseek(temp_.get(), static_cast<off_t>(to), SEEK_SET) < 0) {
      writeError_ = errno;
    }
  }
}

std::optional<Failure> ReplacedFile::commit(Outcome& outcome) {
  flush();
  // Equal only when an existing file was read, every flushed byte matched and the sizes agree, so
  // a longer existing file is not equal.
  const bool same = existing_ && !differs_ && equalUpTo_ == flushed_ && *existingSize_ == flushed_;
  existing_.close();
  if (mode_ == Mode::kCheck) {
    // existingSize_ is set only when the existing file was opened, so a file there gives kStale
    // and none gives kMissing.
    outcome = same ? Outcome::kUnchanged : existingSize_ ? Outcome::kStale : Outcome::kMissing;
    return std::nullopt;
  }
  if (writeError_ != 0) return FileFailure("cannot write", kind_, path_, writeError_);
  if (same) {
    removeTemporary();
    outcome = Outcome::kUnchanged;
    return std::nullopt;
  }
  // A replaced file keeps its permissions; a new one has those of the umask.
  if (keepMode_ && ::fchmod(temp_.get(), existingMode_) != 0) {
    return FileFailure("cannot write", kind_, path_, errno);
  }
  // A failing close counts as a write failure; temp_ is already closed, so the destructor would
  // not remove the temporary, and it is unlinked here.
  if (const int error = temp_.close(); error != 0) {
    ::unlink(tempPath_.c_str());
    return FileFailure("cannot write", kind_, path_, error);
  }
  // rename replaces the target in one step, so readers see the old file or the new one, never a
  // partial one.
  if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    ::unlink(tempPath_.c_str());
    return FileFailure("cannot replace", kind_, path_, error);
  }
  outcome = Outcome::kWritten;
  return std::nullopt;
}

}  // namespace orvenna
