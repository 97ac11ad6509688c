// The platform seam on Windows: listing folders, reading files, making
// folders, removing files. Every name goes through the UTF-16 API (never the
// ANSI code page) and every file is read and written as bytes.

#include <windows.h>

#include <algorithm>
#include <utility>

#include "env.h"
#include "names.h"
#include "path_windows.h"
#include "replace_windows.h"
#include "system_windows.h"

namespace orvenna {

const char kSeparator = '\\';

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

namespace win {
namespace {

// The attributes of what the path leads to, following links. False when
// that cannot be reached.
bool FollowedAttributes(const std::wstring& path, DWORD& attributes) {
  const Handle handle(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) return false;
  attributes = info.dwFileAttributes;
  return true;
}

// The identity, size and modification time that `info` tells.
FileState StateOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileState{
      {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow},
      (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
      static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                info.ftLastWriteTime.dwLowDateTime)};
}

EntryKind KindOf(const std::wstring& path, const WIN32_FIND_DATAW& data) {
  DWORD attributes = data.dwFileAttributes;
  if (IsLink(data) && !FollowedAttributes(path, attributes)) return EntryKind::kBrokenLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::kOther;
  return EntryKind::kFile;
}

class WindowsReadable final : public ReadableFile {
 public:
  WindowsReadable(HANDLE handle, std::string path, std::uint64_t size, bool readOnly)
      : handle_(handle), path_(std::move(path)), size_(size), readOnly_(readOnly) {}

  std::uint64_t size() const override { return size_; }
  bool readOnly() const override { return readOnly_; }

  Failure Read(std::span<char> buffer, size_t& got) override {
    if (Failure failure = ReadAt(position_, buffer, got)) return failure;
    position_ += got;
    return {};
  }

  // Each read names its offset, so the handle's own position is never used
  // and Read and ReadAt cannot disturb each other.
  Failure ReadAt(std::uint64_t offset, std::span<char> buffer, size_t& got) override {
    got = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    const auto want = static_cast<DWORD>(std::min(buffer.size(), kMaxTransfer));
    if (!ReadFile(handle_.get(), buffer.data(), want, &done, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) return {};
      return SystemFailure(error, path_);
    }
    got = done;
    return {};
  }

  Failure State(FileState& state) override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_.get(), &info)) return LastFailure(path_);
    state = StateOf(info);
    return {};
  }

 private:
  Handle handle_;
  std::string path_;
  std::uint64_t size_;
  bool readOnly_;
  std::uint64_t position_ = 0;
};

// Whether the process `pid` may still be running: only a process known to
// have ended counts as gone.
bool MayBeRunning(DWORD pid) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

class WindowsEnv final : public Env {
 public:
  Failure ListFolder(const std::string& folder,
                     const std::function<void(const ListedEntry&)>& each) override {
    std::wstring pattern;
    if (Failure failure = SystemPath(JoinPath(folder, "*"), pattern)) {
      failure.path = folder;
      return failure;
    }
    WIN32_FIND_DATAW data{};
    const Search search(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH));
    if (search.get() == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // A folder with no entries at all (the root of an empty drive).
      if (error == ERROR_FILE_NOT_FOUND) return {};
      Failure failure = SystemFailure(error, folder);
      // The folder listed is not there: that much is "not found" (a listing
      // that fails is a failure whatever its code).
      if (error == ERROR_PATH_NOT_FOUND) failure.code = ErrorCode::kNotFound;
      return failure;
    }
    const std::wstring_view prefix(pattern.data(), pattern.size() - 1);  // without the '*'
    std::wstring entryPath;
    std::string name;
    do {
      const std::wstring_view wide(data.cFileName);
      if (wide == L"." || wide == L"..") continue;
      name = Narrow(wide);
      entryPath.assign(prefix).append(wide);
      const bool hidden =
          (!name.empty() && name.front() == '.') ||
          (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
      each(ListedEntry{name, KindOf(entryPath, data), hidden, IsLink(data)});
    } while (FindNextFileW(search.get(), &data));
    if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES) {
      return SystemFailure(error, folder);
    }
    return {};
  }

  Failure OpenReadable(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    if (Failure failure = CheckName(path)) return failure;
    std::wstring wide;
    if (Failure failure = SystemPath(path, wide)) return failure;
    // Others may write, rename or delete the file while it is open here,
    // so that reading never stands in the way of another program.
    Handle handle(CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle) {
      const DWORD error = GetLastError();
      // A folder cannot be opened this way; the system says "access denied".
      if (const DWORD attributes = GetFileAttributesW(wide.c_str());
          error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return IsFolder(path);
      }
      return SystemFailure(error, path);
    }
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
      return Failure{ErrorCode::kNotFile, {}, path, "not an ordinary file"};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info)) return LastFailure(path);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return IsFolder(path);
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    file = std::make_unique<WindowsReadable>(
        handle.release(), path, size, (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0);
    return {};
  }

  Failure CreateTemporary(const std::string& target,
                          std::unique_ptr<TemporaryFile>& file) override {
    return CreateWindowsTemporary(target, SystemReplaceCalls(), file);
  }

  Failure CreateFolders(const std::string& path) override {
    // Each part from the top: "C:\a", "C:\a\b". A part that exists as a
    // folder is passed, whatever making it said (a drive's root answers
    // "access denied").
    for (size_t end = 1; end <= path.size(); ++end) {
      if (end < path.size() && !IsSeparator(path[end])) continue;
      if (IsSeparator(path[end - 1])) continue;  // "\\server", "a\\b", a root
      const std::string part = path.substr(0, end);
      std::wstring wide;
      if (Failure failure = SystemPath(part, wide)) return failure;
      if (CreateDirectoryW(wide.c_str(), nullptr)) continue;
      const DWORD error = GetLastError();
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        return SystemFailure(ERROR_DIRECTORY, part);
      }
      // "C:" and "\\server\share" cannot be made; what follows them says
      // whether they exist.
      if (error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH ||
          error == ERROR_BAD_NET_NAME) {
        if (end < path.size()) continue;
      }
      return SystemFailure(error, part);
    }
    return {};
  }

  Failure Identify(const std::string& path, FileIdentity& identity, EntryKind& kind) override {
    if (Failure failure = CheckName(path)) return failure;
    std::wstring wide;
    if (Failure failure = SystemPath(path, wide)) return failure;
    // No access asked: the file is neither read nor written, nor kept from
    // anyone; folders open only with backup semantics.
    const Handle handle(CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return LastFailure(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info)) return LastFailure(path);
    identity = StateOf(info).identity;
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kFolder
           : GetFileType(handle.get()) == FILE_TYPE_DISK           ? EntryKind::kFile
                                                                   : EntryKind::kOther;
    return {};
  }

  Failure Remove(const std::string& path) override {
    if (Failure failure = CheckName(path)) return failure;
    std::wstring wide;
    if (Failure failure = SystemPath(path, wide)) return failure;
    if (!DeleteFileW(wide.c_str())) return LastFailure(path);
    return {};
  }

  // From the environment rather than the shell's known folders, which would
  // load the shell into the converter too; the two agree unless a user
  // changed the variables, and then the user's word holds.
  std::vector<std::string> ProgramsFolders() override {
    std::vector<std::string> folders;
    const auto add = [&](const wchar_t* variable, std::wstring_view below) {
      std::wstring value(MAX_PATH, L'\0');
      for (;;) {
        const DWORD length =
            GetEnvironmentVariableW(variable, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return;
        if (length < value.size()) {
          value.resize(length);
          break;
        }
        value.resize(length);  // the size needed, with the terminating zero
      }
      folders.push_back(Narrow(value.append(below)));
    };
    add(L"ProgramFiles", L"");
    add(L"ProgramW6432", L"");
    add(L"ProgramFiles(x86)", L"");
    add(L"LOCALAPPDATA", L"\\Programs");
    return folders;
  }

  void RemoveStaleTemporaries(const std::string& folder) override {
    // The owner holds its file open without delete sharing, so the delete
    // fails while it lives. Between closing the file and putting it in place
    // the owner holds it no more; a file whose owner still runs is therefore
    // left alone as well.
    const DWORD self = GetCurrentProcessId();
    std::vector<std::string> stale;
    [[maybe_unused]] const Failure ignored = ListFolder(folder, [&](const ListedEntry& entry) {
      const unsigned long owner = TemporaryOwner(entry.name);
      if (owner == 0 || owner == self || entry.kind != EntryKind::kFile) return;
      if (MayBeRunning(static_cast<DWORD>(owner))) return;
      stale.emplace_back(entry.name);
    });
    for (const std::string& name : stale) {
      std::wstring wide;
      if (SystemPath(JoinPath(folder, name), wide)) continue;
      DeleteFileW(wide.c_str());
    }
  }

 private:
  static Failure IsFolder(const std::string& path) {
    return Failure{ErrorCode::kIsFolder, {}, path, "a folder, not a file"};
  }
};

}  // namespace
}  // namespace win

Env& DefaultEnv() {
  static win::WindowsEnv env;
  return env;
}

}  // namespace orvenna
