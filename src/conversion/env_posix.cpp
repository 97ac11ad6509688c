// The platform seam on POSIX systems.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <utility>

#include "env.h"
#include "names.h"

namespace orvenna {

const char kSeparator = '/';

bool IsSeparator(char c) {
  return c == '/';
}

namespace {

ErrorCode CodeOf(int error) {
  switch (error) {
    case ENOENT:
      return ErrorCode::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorCode::kAccessDenied;
    case EISDIR:
      return ErrorCode::kIsFolder;
    case ENAMETOOLONG:
      return ErrorCode::kNameTooLong;
    default:
      return ErrorCode::kOther;
  }
}

// The system's text for an error number. Units run on several threads, so
// not std::strerror, whose buffer they would share.
std::string ReasonOf(int error) {
  char buffer[256] = {};
  // GNU's strerror_r returns the text (maybe not in the buffer), the POSIX
  // one an error number.
  const auto result = ::strerror_r(error, buffer, sizeof buffer);
  if constexpr (std::is_same_v<decltype(result), char* const>) {
    return result != nullptr ? std::string(result) : "system error " + std::to_string(error);
  } else {
    return result == 0 ? std::string(buffer) : "system error " + std::to_string(error);
  }
}

Failure SystemFailure(int error, std::string path) {
  return Failure{CodeOf(error), {}, std::move(path), ReasonOf(error)};
}

// What a file of this mode is, for failures that name it.
const char* KindName(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not an ordinary file";
}

// The file that replacing `target` replaces: `target` itself, or what it
// leads to where it is a link. Fails where that is anything but an
// ordinary file or nothing (a new file), so that no device, pipe or folder
// is ever replaced.
Failure ReplaceableDestination(const std::string& target, std::string& destination) {
  destination = target;
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) {
    // Nothing there yet, or the folder cannot be reached: creating the
    // temporary file says what is wrong. Its short name would fit where
    // the target's does not.
    if (errno == ENAMETOOLONG) return SystemFailure(errno, target);
    return {};
  }
  if (S_ISREG(info.st_mode)) return {};
  if (!S_ISLNK(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) return SystemFailure(EISDIR, target);
    return Failure{ErrorCode::kNotFile,
                   {},
                   target,
                   std::string("not an ordinary file but ") + KindName(info.st_mode)};
  }
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(target.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) {
    return Failure{ErrorCode::kBadLink, {}, target, "it leads nowhere: " + ReasonOf(errno)};
  }
  if (::stat(resolved.get(), &info) != 0) {
    return Failure{ErrorCode::kBadLink, {}, target, "it leads nowhere: " + ReasonOf(errno)};
  }
  if (!S_ISREG(info.st_mode)) {
    return Failure{ErrorCode::kBadLink,
                   {},
                   target,
                   std::string("it leads to ") + resolved.get() + ", " + KindName(info.st_mode)};
  }
  destination = resolved.get();
  return {};
}

// Closes a descriptor when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes now; returns 0 or the errno of a failing close.
  int close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    // A close interrupted by a signal has still released the descriptor.
    return (result == 0 || errno == EINTR) ? 0 : errno;
  }

 private:
  int fd_;
};

// Whether a lock attempt failed because someone else holds the lock, as
// opposed to a file system that keeps no locks.
bool HeldByOther(int error) {
  return error == EAGAIN || error == EACCES || error == EWOULDBLOCK;
}

// Takes the lock that marks a temporary file as in use, without waiting: an
// exclusive lock of the open file description, which any other opening of
// the file (in this process or another, on this machine or, through the
// file system, another) cannot take while this one lives. Returns 0 or the
// error.
int LockInUse(int fd) {
#ifdef F_OFD_SETLK
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  if (errno != EINVAL) return errno;
    // A kernel or file system without such locks: flock's are of the open
    // file description too.
#endif
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

// The identity, size and modification time that `info` tells.
FileState StateOf(const struct stat& info) {
  return FileState{
      {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
      static_cast<std::uint64_t>(info.st_size),
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// True when `path` still names the file open as `fd`.
bool StillNamed(int fd, const std::string& path) {
  struct stat open {
  }, named{};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

class PosixReadable final : public ReadableFile {
 public:
  PosixReadable(int fd, std::string path, std::uint64_t size, bool readOnly)
      : fd_(fd), path_(std::move(path)), size_(size), readOnly_(readOnly) {}

  std::uint64_t size() const override { return size_; }
  bool readOnly() const override { return readOnly_; }

  Failure Read(std::span<char> buffer, size_t& got) override {
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
      if (n >= 0) {
        got = static_cast<size_t>(n);
        return {};
      }
      if (errno != EINTR) return SystemFailure(errno, path_);
    }
  }

  Failure ReadAt(std::uint64_t offset, std::span<char> buffer, size_t& got) override {
    for (;;) {
      const ssize_t n =
          ::pread(fd_.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
      if (n >= 0) {
        got = static_cast<size_t>(n);
        return {};
      }
      if (errno != EINTR) return SystemFailure(errno, path_);
    }
  }

  Failure State(FileState& state) override {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return SystemFailure(errno, path_);
    state = StateOf(info);
    return {};
  }

 private:
  Fd fd_;
  std::string path_;
  std::uint64_t size_;
  bool readOnly_;
};

class PosixTemporary final : public TemporaryFile {
 public:
  PosixTemporary(int fd, std::string path, std::string target)
      : fd_(fd), path_(std::move(path)), target_(std::move(target)) {}
  // The file is removed while its lock still says that it is in use.
  ~PosixTemporary() override {
    if (!replaced_) ::unlink(path_.c_str());
  }

  const std::string& path() const override { return path_; }

  Failure Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t done = ::write(fd_.get(), bytes.data(), bytes.size());
      if (done < 0) {
        if (errno == EINTR) continue;
        return SystemFailure(errno, path_);
      }
      bytes.remove_prefix(static_cast<size_t>(done));
    }
    return {};
  }

  Failure Truncate(std::uint64_t length) override {
    if (::ftruncate(fd_.get(), static_cast<off_t>(length)) != 0 ||
        ::lseek(fd_.get(), static_cast<off_t>(length), SEEK_SET) < 0) {
      return SystemFailure(errno, path_);
    }
    return {};
  }

  Failure Replace() override {
    // A replaced file keeps its owner and permissions; a new one has those
    // of the umask. Changing the owner needs privileges that a user seldom
    // has, and the file stays the user's own then, so its failure is no
    // reason to stop.
    if (struct stat info{}; ::stat(target_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      struct stat own {};
      if (::fstat(fd_.get(), &own) == 0 &&
          (own.st_uid != info.st_uid || own.st_gid != info.st_gid)) {
        [[maybe_unused]] const int ignored = ::fchown(fd_.get(), info.st_uid, info.st_gid);
      }
      if (::fchmod(fd_.get(), info.st_mode & 07777) != 0) return SystemFailure(errno, target_);
    }
    // The file stays open, and so locked as in use, until it is in place;
    // closing a second descriptor of it tells of writes that failed late
    // (a network file system may report them only then).
    if (const int second = ::dup(fd_.get()); second < 0) {
      return SystemFailure(errno, target_);
    } else if (const int error = Fd(second).close(); error != 0) {
      return SystemFailure(error, target_);
    }
    // Whatever took the target's place since the temporary file was made is
    // left alone unless it is an ordinary file.
    if (struct stat now{}; ::lstat(target_.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
      return Failure{ErrorCode::kNotFile,
                     {},
                     target_,
                     std::string("no longer an ordinary file but ") + KindName(now.st_mode)};
    }
    if (::rename(path_.c_str(), target_.c_str()) != 0) return SystemFailure(errno, target_);
    replaced_ = true;
    fd_.close();
    // The rename made the folder newer than the file's last write: the file
    // takes the time of now, so that it is not older than its folder (a
    // stamp inside the folder it depends on would never settle). It is in
    // place already; a failure here changes nothing of that.
    ::utimensat(AT_FDCWD, target_.c_str(), nullptr, 0);
    return {};
  }

 private:
  Fd fd_;
  std::string path_;
  std::string target_;  // where the file goes: a link's destination, not the link
  bool replaced_ = false;
};

// Closes a directory stream when it goes.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// What a listed entry is, and whether it is a link; what a link leads to
// is its kind.
EntryKind KindOf(const std::string& folder, const dirent& item, bool& link) {
  unsigned char type = item.d_type;
  link = type == DT_LNK;
  if (type == DT_LNK || type == DT_UNKNOWN) {
    const std::string path = JoinPath(folder, item.d_name);
    struct stat info {};
    if (type == DT_UNKNOWN && ::lstat(path.c_str(), &info) == 0) link = S_ISLNK(info.st_mode);
    if (::stat(path.c_str(), &info) != 0) {
      return link ? EntryKind::kBrokenLink : EntryKind::kOther;
    }
    type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_UNKNOWN;
  }
  if (type == DT_REG) return EntryKind::kFile;
  if (type == DT_DIR) return EntryKind::kFolder;
  return EntryKind::kOther;
}

class PosixEnv final : public Env {
 public:
  Failure ListFolder(const std::string& folder,
                     const std::function<void(const ListedEntry&)>& each) override {
    const std::string path = folder.empty() ? std::string(1, kSeparator) : folder;
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir) return SystemFailure(errno, folder);
    for (;;) {
      errno = 0;
      const dirent* item = ::readdir(dir.get());
      if (item == nullptr) {
        if (errno != 0) return SystemFailure(errno, folder);
        return {};
      }
      const std::string_view name(item->d_name);
      if (name == "." || name == "..") continue;
      bool link = false;
      const EntryKind kind = KindOf(folder, *item, link);
      each(ListedEntry{name, kind, name.front() == '.', link});
    }
  }

  Failure OpenReadable(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    // Non-blocking, so that a FIFO put in a file's place cannot hang the run.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return SystemFailure(errno, path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return SystemFailure(errno, path);
    if (S_ISDIR(info.st_mode)) return SystemFailure(EISDIR, path);
    if (!S_ISREG(info.st_mode)) {
      return Failure{ErrorCode::kNotFile, {}, path, "not an ordinary file"};
    }
    file = std::make_unique<PosixReadable>(
        fd.release(), path, static_cast<std::uint64_t>(info.st_size), (info.st_mode & 0222) == 0);
    return {};
  }

  Failure CreateTemporary(const std::string& target,
                          std::unique_ptr<TemporaryFile>& file) override {
    // A link to a file is written through: the new file goes beside the file
    // it points to and replaces that.
    std::string destination;
    if (Failure failure = ReplaceableDestination(target, destination)) return failure;
    // A fresh name each try; O_EXCL never takes over another file, and the
    // mode lets the umask decide the permissions of a new file.
    std::random_device random;
    const std::string folder = FolderOf(destination);
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path =
          JoinPath(folder, TemporaryName(static_cast<unsigned long>(::getpid()), random()));
      Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (!fd) {
        error = errno;
        if (error != EEXIST) break;
        continue;
      }
      // Locked as in use for as long as it exists. Another run's cleaning
      // may have taken the lock (and removed the name) in the moment before:
      // then it is given up for a fresh one. Where the file system keeps no
      // locks, no run can take one either, and none removes the file.
      if (const int lockError = LockInUse(fd.get());
          (lockError != 0 && HeldByOther(lockError)) || !StillNamed(fd.get(), path)) {
        continue;
      }
      file =
          std::make_unique<PosixTemporary>(fd.release(), std::move(path), std::move(destination));
      return {};
    }
    return SystemFailure(error, target);
  }

  Failure CreateFolders(const std::string& path) override {
    // Each part from the top: "a", "a/b", "a/b/c".
    for (size_t end = 1; end <= path.size(); ++end) {
      if (end < path.size() && path[end] != '/') continue;
      if (path[end - 1] == '/') continue;  // "a//b", or the root
      const std::string part = path.substr(0, end);
      if (::mkdir(part.c_str(), 0777) == 0) continue;
      const int error = errno;
      struct stat info {};
      if (::stat(part.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) continue;
        return SystemFailure(ENOTDIR, part);
      }
      return SystemFailure(error, part);
    }
    return {};
  }

  Failure Identify(const std::string& path, FileIdentity& identity, EntryKind& kind) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return SystemFailure(errno, path);
    identity = StateOf(info).identity;
    kind = S_ISREG(info.st_mode)   ? EntryKind::kFile
           : S_ISDIR(info.st_mode) ? EntryKind::kFolder
                                   : EntryKind::kOther;
    return {};
  }

  Failure Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return SystemFailure(errno, path);
    return {};
  }

  std::vector<std::string> ProgramsFolders() override { return {"/usr", "/opt"}; }

  void RemoveStaleTemporaries(const std::string& folder) override {
    const std::string path = folder.empty() ? std::string(1, kSeparator) : folder;
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir) return;
    // A temporary file is in use for as long as its maker holds its lock,
    // whatever its process number says: the maker may run in another PID
    // namespace, a container or on another host sharing the folder. Only a
    // file whose lock can be taken is stale, and it is removed while that
    // lock is held, so that nobody takes it up in the meantime.
    while (const dirent* item = ::readdir(dir.get())) {
      if (!IsTemporaryName(item->d_name)) continue;
      const std::string file = JoinPath(folder, item->d_name);
      const Fd fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
      if (!fd) continue;
      struct stat info {};
      if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      if (LockInUse(fd.get()) != 0 || !StillNamed(fd.get(), file)) continue;
      ::unlink(file.c_str());
    }
  }
};

}  // namespace

Env& DefaultEnv() {
  static PosixEnv env;
  return env;
}

}  // namespace orvenna
