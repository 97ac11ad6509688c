#pragma once
// The platform seam: every file-system operation of the engine goes through
// an Env. One implementation per platform (env_posix.cpp, env_windows.cpp)
// stands behind DefaultEnv(); tests wrap it to break single operations.
//
// Paths cross the seam as UTF-8 text, joined by JoinPath. Every operation
// that can fail returns a Failure: empty (false) on success, else the code,
// the path and the system's reason, with `what` left for the caller to say
// what it was doing ("cannot read page").

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "report.h"

namespace orvenna {

// What a folder entry is. A link counts as what it points to; a link that
// points nowhere is a broken link.
enum class EntryKind : std::uint8_t { kFile, kFolder, kBrokenLink, kOther };

struct ListedEntry {
  std::string_view name;  // the entry's own name, no folder
  EntryKind kind = EntryKind::kOther;
  bool hidden = false;  // a dot name; on Windows also the hidden or system attribute
  bool link = false;    // a symbolic link (on Windows also a junction); `kind` is what it leads to
};

// Which file a path leads to: equal for two names of one file (hard links,
// links, another spelling of its folder), whatever the names.
struct FileIdentity {
  std::uint64_t device = 0;  // the device (POSIX) or the volume's serial number (Windows)
  std::uint64_t file = 0;    // the inode (POSIX) or the file index (Windows)
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What an open file is now: which one, how long, and when it was last
// written.
struct FileState {
  FileIdentity identity;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // in the platform's own units; only compared
};

// A file opened for reading, both in sequence and at given offsets.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;

  // The file's size when it was opened.
  virtual std::uint64_t size() const = 0;

  // True when the file may not be written, whoever runs the program: it has
  // no write permission bit (POSIX), or the read-only attribute (Windows).
  virtual bool readOnly() const = 0;

  // Reads up to `buffer.size()` bytes from where the last Read stopped (the
  // start at first). Sets `got` to the count, 0 at the end of the file.
  virtual Failure Read(std::span<char> buffer, size_t& got) = 0;

  // Reads up to `buffer.size()` bytes at `offset`, independently of Read.
  // Sets `got` to the count, 0 at or past the end.
  virtual Failure ReadAt(std::uint64_t offset, std::span<char> buffer, size_t& got) = 0;

  // The open file's identity, size and modification time as they are now
  // (not when it was opened), so that a change by another program shows.
  virtual Failure State(FileState& state) = 0;
};

// A hidden temporary file beside its target, made to replace the target
// when complete. Whoever holds it is its only writer. If it goes without
// Replace() having succeeded, it is closed and removed: the target is never
// touched by anything but a successful Replace().
class TemporaryFile {
 public:
  virtual ~TemporaryFile() = default;

  // Appends all of `bytes`.
  virtual Failure Write(std::string_view bytes) = 0;

  // Cuts the file back to `length` bytes; later writes continue there.
  virtual Failure Truncate(std::uint64_t length) = 0;

  // Closes the file and puts it in the target's place in one step, so that
  // the target is at every moment either the old file or the complete new
  // one. A replaced target keeps its permissions and attributes (on Windows
  // also its letter case and access rules); a new one gets the folder's
  // defaults. A target that is a link to a file is written through: the
  // file it points to is replaced. The file's modification time is the
  // moment it was put in place or later, so that it is not older than its
  // folder. A target that has become anything but an
  // ordinary file since CreateTemporary fails with kNotFile. On failure the
  // target stays as it was and the temporary file is removed. Called at most
  // once.
  virtual Failure Replace() = 0;

  // The temporary file's own path.
  virtual const std::string& path() const = 0;
};

class Env {
 public:
  virtual ~Env() = default;

  // Calls `each` for every entry of `folder` ("." and ".." excepted), in no
  // particular order; an empty folder lists the root. The entry is valid
  // only during the call. Fails when the folder cannot be read; nothing is
  // then promised about the entries already passed on.
  virtual Failure ListFolder(const std::string& folder,
                             const std::function<void(const ListedEntry&)>& each) = 0;

  // Opens the ordinary file at `path` for reading. Fails with kNotFound when
  // there is none, kIsFolder for a folder, kNotFile for anything else that is
  // no ordinary file (a device, a pipe), kReservedName for a name that the
  // platform takes for a device; never blocks on such a file.
  virtual Failure OpenReadable(const std::string& path, std::unique_ptr<ReadableFile>& file) = 0;

  // Creates a new, empty hidden temporary file in the folder of `target`
  // (beside the file that a link named `target` points to), under a name
  // that no other file has, for replacing `target`. Only an ordinary file is
  // ever replaced: fails, with nothing created, with kBadLink where `target`
  // is a link that leads to anything else (a device, a pipe, a socket, a
  // folder, or nothing at all), kIsFolder or kNotFile where `target` itself
  // is a folder or something else that is no ordinary file, kReservedName
  // where the platform cannot hold a file named as `target`, and
  // kNameTooLong where the name is too long for the file system.
  virtual Failure CreateTemporary(const std::string& target,
                                  std::unique_ptr<TemporaryFile>& file) = 0;

  // Which file `path` leads to (a link is followed) and what it is. Fails
  // with kNotFound where there is nothing (also a link that leads nowhere),
  // kReservedName for a name that the platform takes for a device; never
  // blocks, opens no file for reading or writing.
  virtual Failure Identify(const std::string& path, FileIdentity& identity, EntryKind& kind) = 0;

  // Removes the file at `path`.
  virtual Failure Remove(const std::string& path) = 0;

  // Makes the folder `path` and every missing folder above it. Succeeds when
  // it is a folder afterwards (also when it was one before); fails with the
  // first part that could not be made, or that is something else than a
  // folder, as the failure's path.
  virtual Failure CreateFolders(const std::string& path) = 0;

  // Removes the temporary files in `folder` that were left behind by
  // processes that ended before replacing their target. Files of running
  // processes, and anything that cannot be removed, are left alone. On
  // POSIX a temporary file is locked by its maker for as long as it exists,
  // and only one whose lock can be taken is removed (so also a run in
  // another PID namespace or on another host keeps its file); on Windows
  // the maker holds it open without delete sharing, and a file whose maker
  // still runs is left as well.
  virtual void RemoveStaleTemporaries(const std::string& folder) = 0;

  // The folders that hold installed programs, whose programs keep what each
  // user changes in that user's own folder: /usr and /opt on POSIX (what a
  // package installs lies there); on Windows the Program Files folders and
  // the user's own programs folder (%LOCALAPPDATA%\Programs), as the
  // environment names them.
  virtual std::vector<std::string> ProgramsFolders() = 0;
};

// The platform's own file system. Lives as long as the program.
Env& DefaultEnv();

// The platform's path separator: '/' on POSIX, '\\' on Windows, where '/'
// typed by a user works as well.
extern const char kSeparator;

// True for a separator of this platform, '/' everywhere.
bool IsSeparator(char c);

// The name of a temporary file made by process `pid`, told apart from
// others by `unique`. Hidden: it starts with a dot.
std::string TemporaryName(unsigned long pid, unsigned unique);

// True for a name that TemporaryName makes.
bool IsTemporaryName(std::string_view name);

// The process that made a temporary file of this name, or 0 where the name
// is not one that TemporaryName makes.
unsigned long TemporaryOwner(std::string_view name);

}  // namespace orvenna
