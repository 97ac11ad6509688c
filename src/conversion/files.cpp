#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "names.h"

namespace orvenna {

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

Fd::~Fd() { close(); }

int Fd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int Fd::close() {
  if (fd_ < 0) return 0;
  const int result = ::close(release());
  // A close interrupted by a signal has still released the descriptor.
  return (result == 0 || errno == EINTR) ? 0 : errno;
}

std::string ErrorText(int error) { return std::strerror(error); }

namespace {

// Closes a directory stream when it goes.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

FolderEntry MakeEntry(const std::string& folder, const dirent& item) {
  FolderEntry entry{item.d_name, ToUpperName(item.d_name), false, {}};
  unsigned char type = item.d_type;
  if (type == DT_LNK || type == DT_UNKNOWN) {
    struct stat info {};
    if (stat(JoinPath(folder, entry.name).c_str(), &info) != 0) {
      entry.reason = (type == DT_LNK ? "broken link: " : "") + ErrorText(errno);
      return entry;
    }
    type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_UNKNOWN;
  }
  entry.regular = type == DT_REG;
  if (type == DT_DIR) {
    entry.reason = ErrorText(EISDIR);
  } else if (!entry.regular) {
    entry.reason = "not an ordinary file";
  }
  return entry;
}

}  // namespace

std::optional<FolderIndex> FolderIndex::Read(std::string_view folder, Failure& failure) {
  const std::string path(folder.empty() ? std::string(1, kSeparator) : std::string(folder));
  const std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
  if (!dir) {
    failure = FileFailure("cannot list", "folder", std::string(folder), errno);
    return std::nullopt;
  }
  FolderIndex index;
  for (;;) {
    errno = 0;
    const dirent* item = readdir(dir.get());
    if (item == nullptr) {
      if (errno != 0) {
        failure = FileFailure("cannot list", "folder", std::string(folder), errno);
        return std::nullopt;
      }
      break;
    }
    if (item->d_name[0] == '.') continue;
    index.entries_.push_back(MakeEntry(std::string(folder), *item));
  }
  std::sort(index.entries_.begin(), index.entries_.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (const FolderEntry& entry : index.entries_) {
    auto& map = entry.regular ? index.files_ : index.others_;
    auto [it, inserted] = map.try_emplace(entry.upper, &entry);
    if (!inserted && entry.name == entry.upper) it->second = &entry;
  }
  return index;
}

std::vector<const FolderEntry*> FolderIndex::FilesEndingWith(std::string_view upperEnding) const {
  std::vector<const FolderEntry*> found;
  for (const FolderEntry& entry : entries_) {
    if (entry.regular && std::string_view(entry.upper).ends_with(upperEnding)) {
      found.push_back(&entry);
    }
  }
  return found;
}

const FolderEntry* FolderIndex::Find(std::string_view upper) const {
  if (auto it = files_.find(upper); it != files_.end()) return it->second;
  if (auto it = others_.find(upper); it != others_.end()) return it->second;
  return nullptr;
}

Fd OpenForReading(const std::string& path, int& error) {
  // Non-blocking, so that a FIFO put in a page's place cannot hang the run.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) {
    error = errno;
    return fd;
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) {
    error = errno;
    return Fd();
  }
  if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return Fd();
  }
  posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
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

}  // namespace

bool IsTemporaryName(std::string_view name) {
  return name.starts_with(kTempStart) && name.ends_with(kTempEnd) &&
         name.size() > kTempStart.size() + kTempEnd.size();
}

ReplacedFile::ReplacedFile(std::string folder, std::string name, std::string_view kind,
                           Mode mode)
    : folder_(std::move(folder)), path_(JoinPath(folder_, name)), kind_(kind), mode_(mode) {}

Failure FileFailure(std::string_view what, std::string_view kind, std::string path, int error) {
  std::string text(what);
  text += ' ';
  text += kind;
  return Failure{std::move(text), std::move(path), ErrorText(error), error};
}

ReplacedFile::~ReplacedFile() { removeTemporary(); }

void ReplacedFile::removeTemporary() {
  if (temp_) {
    temp_.close();
    ::unlink(tempPath_.c_str());
  }
}

std::optional<Failure> ReplacedFile::open() {
  buffer_ = std::make_unique_for_overwrite<char[]>(kIoBufferSize);
  int error = 0;
  Fd existing = OpenForReading(path_, error);
  if (existing) {
    struct stat info {};
    if (fstat(existing.get(), &info) == 0) {
      existingSize_ = static_cast<std::uint64_t>(info.st_size);
      existingMode_ = info.st_mode & 07777;
      existing_ = std::move(existing);
      compareBuffer_ = std::make_unique_for_overwrite<char[]>(kIoBufferSize);
    }
  } else if (error != ENOENT && mode_ == Mode::kCheck) {
    return FileFailure("cannot read", kind_, path_, error);
  }
  if (mode_ == Mode::kCheck) return std::nullopt;

  // A fresh name each try; O_EXCL never takes over another file, and the
  // mode lets the umask decide the permissions of a new file.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char unique[48];
    std::snprintf(unique, sizeof unique, "%ld-%08x", static_cast<long>(getpid()),
                  static_cast<unsigned>(random()));
    tempPath_ = JoinPath(folder_, std::string(kTempStart) + unique + std::string(kTempEnd));
    temp_ = Fd(::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (temp_) return std::nullopt;
    if (errno != EEXIST) break;
  }
  return FileFailure("cannot create", kind_, path_, errno);
}

void ReplacedFile::writeSlow(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == kIoBufferSize) flush();
    const size_t take = std::min(bytes.size(), kIoBufferSize - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), take);
    used_ += take;
    bytes.remove_prefix(take);
  }
}

void ReplacedFile::flush() {
  if (used_ == 0) return;
  compare(buffer_.get(), used_);
  if (temp_ && writeError_ == 0) writeError_ = WriteAll(temp_.get(), buffer_.get(), used_);
  flushed_ += used_;
  used_ = 0;
}

void ReplacedFile::compare(const char* bytes, size_t size) {
  if (differs_ || equalUpTo_ != flushed_) return;
  if (!existing_ || flushed_ + size > *existingSize_) {
    differs_ = true;
    return;
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(existing_.get(), compareBuffer_.get(), size - done,
                                static_cast<off_t>(flushed_ + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || std::memcmp(compareBuffer_.get(), bytes + done, static_cast<size_t>(got))) {
      differs_ = true;
      return;
    }
    done += static_cast<size_t>(got);
  }
  equalUpTo_ += size;
}

void ReplacedFile::rollback(std::uint64_t to) {
  if (to >= flushed_) {
    used_ = static_cast<size_t>(to - flushed_);
    return;
  }
  used_ = 0;
  flushed_ = to;
  if (equalUpTo_ > to) equalUpTo_ = to;
  if (equalUpTo_ == to) differs_ = false;
  if (temp_ && writeError_ == 0) {
    if (::ftruncate(temp_.get(), static_cast<off_t>(to)) != 0 ||
        ::lseek(temp_.get(), static_cast<off_t>(to), SEEK_SET) < 0) {
      writeError_ = errno;
    }
  }
}

std::optional<Failure> ReplacedFile::commit(Outcome& outcome) {
  flush();
  const bool same = existing_ && !differs_ && equalUpTo_ == flushed_ && *existingSize_ == flushed_;
  existing_.close();
  if (mode_ == Mode::kCheck) {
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
  if (existingSize_ && ::fchmod(temp_.get(), existingMode_) != 0) {
    return FileFailure("cannot write", kind_, path_, errno);
  }
  if (const int error = temp_.close(); error != 0) {
    ::unlink(tempPath_.c_str());
    return FileFailure("cannot write", kind_, path_, error);
  }
  if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    ::unlink(tempPath_.c_str());
    return FileFailure("cannot replace", kind_, path_, error);
  }
  outcome = Outcome::kWritten;
  return std::nullopt;
}

}  // namespace orvenna
