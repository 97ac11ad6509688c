// The platform seam on Windows. Every name goes through the UTF-16 API
// (never the ANSI code page) and every file is read and written as bytes.

#include <windows.h>
// After windows.h, which it needs.
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <thread>
#include <utility>

#include "code_page.h"
#include "env.h"
#include "env_windows.h"
#include "names.h"

namespace orvenna {

const char kSeparator = '\\';

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

namespace {

// Longest path the system takes without the \\?\ form: MAX_PATH less room
// for a file name of 8.3 in a folder, which is the limit for folders.
constexpr size_t kShortPathLimit = MAX_PATH - 12;

// Largest piece handed to one ReadFile or WriteFile.
constexpr size_t kMaxTransfer = size_t{1} << 30;

ErrorCode CodeOf(DWORD error) {
  switch (error) {
    // Only a file that is not there. A folder on the way that is missing, a
    // drive or a share that is not (or no longer) reachable are failures:
    // a share that drops in the middle of a run must not look like pages
    // that were never written.
    case ERROR_FILE_NOT_FOUND:
      return ErrorCode::kNotFound;
    case ERROR_FILENAME_EXCED_RANGE:
      return ErrorCode::kNameTooLong;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
      return ErrorCode::kAccessDenied;
    default:
      return ErrorCode::kOther;
  }
}

// UTF-16 to UTF-8. Unpaired surrogates, which Windows allows in names,
// become U+FFFD.
std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int wideLength = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(std::max(length, 0)), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, result.data(), length, nullptr,
                        nullptr);
  }
  return result;
}

// UTF-8 to UTF-16. False for text that is not valid UTF-8: replacing the
// bad bytes could name some other file.
bool Widen(std::string_view text, std::wstring& result) {
  result.clear();
  if (text.empty()) return true;
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  const int narrowLength = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), narrowLength, nullptr, 0);
  if (length <= 0) return false;
  result.resize(static_cast<size_t>(length));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), narrowLength,
                             result.data(), length) == length;
}

// The system's text for an error code, in UTF-8, without the line end and
// final period that Windows puts after it.
std::string ReasonOf(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason;
  if (length > 0 && text != nullptr) reason = Narrow(std::wstring_view(text, length));
  if (text != nullptr) LocalFree(text);
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == '.' || reason.back() == ' ')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(error);
  return reason;
}

Failure SystemFailure(DWORD error, std::string path) {
  return Failure{CodeOf(error), {}, std::move(path), ReasonOf(error)};
}

Failure LastFailure(std::string path) {
  return SystemFailure(GetLastError(), std::move(path));
}

bool IsAsciiSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// True for a path that names its drive or share and its folders from the
// top: "C:\x", "C:/x", "\\server\share\x".
bool IsFullPath(std::wstring_view path) {
  if (path.size() >= 3 && path[1] == L':' && IsAsciiSeparator(path[2])) return true;
  return path.size() >= 2 && IsAsciiSeparator(path[0]) && IsAsciiSeparator(path[1]);
}

// The path as the system calls take it. A path too long for them gets the
// \\?\ form, which has no such limit but takes the path as it stands, so it
// is first made full and plain ('/' to '\', "." and ".." resolved).
// Fails for text that is not valid UTF-8.
Failure SystemPath(const std::string& path, std::wstring& result) {
  if (!Widen(path, result)) {
    return Failure{ErrorCode::kOther, {}, path, "the path is not valid UTF-8"};
  }
  if (result.starts_with(LR"(\\?\)") || result.starts_with(LR"(\\.\)")) return {};
  if (result.size() < kShortPathLimit && IsFullPath(result)) return {};
  const DWORD needed = GetFullPathNameW(result.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};  // the call that uses it will say what is wrong
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(result.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  full.resize(length);
  if (full.size() < kShortPathLimit) return {};
  if (full.starts_with(LR"(\\?\)") || full.starts_with(LR"(\\.\)")) {
    result = std::move(full);
  } else if (full.starts_with(LR"(\\)")) {
    result = LR"(\\?\UNC\)" + full.substr(2);
  } else {
    result = LR"(\\?\)" + full;
  }
  return {};
}

// The last part of a path: the name of the file or folder it leads to.
std::string_view LastName(std::string_view path) {
  const size_t separator = path.find_last_of("\\/");
  std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  // "C:name" names a file in the current folder of drive C.
  if (separator == std::string_view::npos && name.size() >= 2 && name[1] == ':') {
    name.remove_prefix(2);
  }
  return name;
}

// Names that Windows takes for a device in every folder, whatever follows
// their first dot. COM and LPT count with the digits 1 to 9 and with the
// superscripts 1, 2 and 3.
bool IsDeviceName(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view device : kDevices) {
    if (SameIgnoringAsciiCase(base, device)) return true;
  }
  if (base.size() < 4) return false;
  const std::string_view stem = base.substr(0, 3);
  if (!SameIgnoringAsciiCase(stem, "COM") && !SameIgnoringAsciiCase(stem, "LPT")) return false;
  const std::string_view number = base.substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Refuses a file name that Windows cannot hold, before any system call can
// take it for a device or quietly change it: a device name, a name ending
// in a dot or space (the system drops those), a character that Windows
// keeps for itself in names (':' would also name a hidden stream).
Failure CheckName(const std::string& path) {
  const std::string_view name = LastName(path);
  if (name.empty() || name == "." || name == "..") return {};
  if (IsDeviceName(name)) {
    return Failure{ErrorCode::kReservedName, {}, path, "a name that Windows reserves for a device"};
  }
  if (name.back() == '.' || name.back() == ' ') {
    return Failure{ErrorCode::kReservedName,
                   {},
                   path,
                   "a name that Windows cannot hold (it ends in a dot or space)"};
  }
  for (const char c : name) {
    if ((c >= 0 && c < ' ') || std::string_view(R"(<>:"|?*)").find(c) != std::string_view::npos) {
      return Failure{
          ErrorCode::kReservedName,
          {},
          path,
          R"(a name that Windows cannot hold (it contains a control character or one of < > : " | ? *))"};
    }
  }
  return {};
}

// Closes a handle when it goes.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  // Closes now; returns 0 or the error of a failing close.
  DWORD close() {
    if (!*this) return 0;
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed ? 0 : GetLastError();
  }

 private:
  HANDLE handle_;
};

// Ends a FindFirstFileExW search when it goes.
class Search {
 public:
  explicit Search(HANDLE handle) : handle_(handle) {}
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  ~Search() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// True for an entry that is a link (a symbolic link or a junction) rather
// than a file that merely carries a reparse point, as cloud files do.
bool IsLink(const WIN32_FIND_DATAW& data) {
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         IsReparseTagNameSurrogate(data.dwReserved0);
}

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

// Fails where replacing `target` (`wide` as the system takes it) would
// replace anything but an ordinary file or nothing: a folder, a device, or
// through a link anything of that kind, or nothing at all.
Failure CheckReplaceable(const std::string& target, const std::wstring& wide) {
  WIN32_FIND_DATAW data{};
  const Search search(
      FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
  if (search.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILENAME_EXCED_RANGE) return SystemFailure(error, target);
    return {};  // nothing there yet: creating the temporary file tells the rest
  }
  const bool link = IsLink(data);
  const Handle handle(CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) {
    if (link) {
      return Failure{
          ErrorCode::kBadLink, {}, target, "it leads nowhere: " + ReasonOf(GetLastError())};
    }
    return {};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool folder = GetFileInformationByHandle(handle.get(), &info) &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool disk = GetFileType(handle.get()) == FILE_TYPE_DISK;
  if (!folder && disk) return {};
  const char* what = folder ? "a folder" : "a device";
  if (link) return Failure{ErrorCode::kBadLink, {}, target, std::string("it leads to ") + what};
  if (folder) return Failure{ErrorCode::kIsFolder, {}, target, "a folder, not a file"};
  return Failure{ErrorCode::kNotFile, {}, target, std::string("not an ordinary file but ") + what};
}

// The path without the \\?\ form, where it is short enough for that.
std::wstring Plain(std::wstring path) {
  if (path.starts_with(LR"(\\?\UNC\)")) {
    if (path.size() - 6 < kShortPathLimit) return LR"(\\)" + path.substr(8);
  } else if (path.starts_with(LR"(\\?\)")) {
    if (path.size() - 4 < kShortPathLimit) return path.substr(4);
  }
  return path;
}

// The final path of the file or folder that `path` leads to, links
// followed, in its own letter case. Empty when there is none.
std::wstring FinalPath(const std::wstring& path) {
  const Handle handle(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return {};
  std::wstring result(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle.get(), result.data(), static_cast<DWORD>(result.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    const bool fits = length < result.size();
    result.resize(length);  // if it does not fit: the size needed, with the final zero
    if (fits) return Plain(std::move(result));
  }
}

// The full path of `path`, made from the current folder, without looking
// at the file system.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    const bool fits = length < full.size();
    full.resize(length);
    if (fits) return Plain(std::move(full));
  }
}

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && a.size() <= static_cast<size_t>(std::numeric_limits<int>::max()) &&
         CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The file that replacing `target` replaces. A link to a file is written
// through: that is the file it points to. An existing file keeps the name
// it has, in its own letter case. A new one is `target` itself.
std::wstring Destination(const std::wstring& target) {
  const std::wstring final = FinalPath(target);
  if (final.empty()) return target;
  if (!SameIgnoringCase(final, FullPath(target))) return final;  // reached through a link
  const size_t separator = target.find_last_of(L"\\/");
  const size_t finalSeparator = final.find_last_of(L"\\/");
  return target.substr(0, separator == std::wstring::npos ? 0 : separator + 1) +
         final.substr(finalSeparator == std::wstring::npos ? 0 : finalSeparator + 1);
}

// Whether a failed replace may work a moment later: another program (a
// virus scanner, an indexer, a backup) has the file open, or a deleted file
// of that name is still held open by someone.
bool IsPassing(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED;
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

class WindowsTemporary final : public TemporaryFile {
 public:
  WindowsTemporary(HANDLE handle, std::string path, std::wstring systemPath, std::string target,
                   std::wstring destination, ReplaceCalls& calls)
      : handle_(handle),
        path_(std::move(path)),
        systemPath_(std::move(systemPath)),
        target_(std::move(target)),
        destination_(std::move(destination)),
        calls_(calls) {}

  ~WindowsTemporary() override {
    if (!replaced_ && !stranded_) {
      handle_.close();
      calls_.Delete(systemPath_);
    }
  }

  const std::string& path() const override { return path_; }

  Failure Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD done = 0;
      const auto want = static_cast<DWORD>(std::min(bytes.size(), kMaxTransfer));
      if (!WriteFile(handle_.get(), bytes.data(), want, &done, nullptr)) {
        return LastFailure(path_);
      }
      bytes.remove_prefix(done);
    }
    return {};
  }

  Failure Truncate(std::uint64_t length) override {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFilePointerEx(handle_.get(), at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_.get())) {
      return LastFailure(path_);
    }
    return {};
  }

  Failure Replace() override {
    // ReplaceFileW gives the new file the old one's access rules, and the
    // old name keeps its letter case. The attributes are set here, so that
    // neither a new nor a replacing file stays hidden as the temporary is.
    const DWORD old = GetFileAttributesW(destination_.c_str());
    const bool exists = old != INVALID_FILE_ATTRIBUTES;
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = exists ? (old & kKept) : FILE_ATTRIBUTE_ARCHIVE;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(handle_.get(), FileBasicInfo, &basic, sizeof basic)) {
      return Fail(GetLastError());
    }
    if (const DWORD error = handle_.close(); error != 0) return Fail(error);

    // Waits up to about a second in all for a file that someone holds.
    DWORD error = 0;
    for (const int pause : {0, 10, 20, 40, 80, 150, 200, 250, 250}) {
      if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
      error = ReplaceOnce();
      if (error == 0) {
        TouchDestination();
        return {};
      }
      if (stranded_ || !IsPassing(error)) break;
    }
    return Fail(error);
  }

 private:
  // One try at putting the file in place: 0 or the error.
  DWORD ReplaceOnce() {
    // The old file is first opened for the delete access that replacing it
    // needs: one that someone holds without delete sharing is waited for
    // here, before ReplaceFileW starts moving files about.
    Handle old(
        CreateFileW(destination_.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!old) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND) return error;
      return Move() ? 0 : GetLastError();
    }
    old.close();
    // The old file goes to a name of ours while the new one takes its
    // place, so that where ReplaceFileW stops half way it is known where
    // the old file went.
    const std::wstring backup = BackupPath();
    if (calls_.Replace(destination_, systemPath_, backup)) {
      replaced_ = true;
      calls_.Delete(backup);
      return 0;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
      return Recover(error, backup);
    }
    // A file system that cannot replace (some network shares) still
    // renames: the new file then keeps its own attributes and access rules.
    if ((error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) && Move()) return 0;
    return error;
  }

  // After ReplaceFileW stopped half way: the old file may have left its
  // place (for `backup`, or, by some implementations, for good) while the
  // new one never arrived. Finishes the move; where that cannot be done,
  // puts the old file back; where nothing works, keeps the new file where
  // it is and says so. Returns 0 when the new file is in place.
  DWORD Recover(DWORD error, const std::wstring& backup) {
    if (calls_.Exists(destination_)) return error;  // nothing moved: try again, or give up
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (Move()) {
        calls_.Delete(backup);
        return 0;
      }
    }
    const DWORD moveError = GetLastError();
    if (calls_.Exists(backup) && calls_.Move(backup, destination_, MOVEFILE_WRITE_THROUGH)) {
      return error;  // as it was: the old file in place, the new one beside it
    }
    stranded_ = true;
    strandedNote_ = "; the new file is at " + Narrow(systemPath_);
    if (calls_.Exists(backup)) strandedNote_ += ", the previous one at " + Narrow(backup);
    return moveError != 0 ? moveError : error;
  }

  // A fresh name beside the target for the old file while it is replaced.
  std::wstring BackupPath() const {
    std::random_device random;
    const size_t separator = systemPath_.find_last_of(L"\\/");
    std::wstring name;
    if (!Widen(TemporaryName(GetCurrentProcessId(), random()), name)) return {};
    return systemPath_.substr(0, separator == std::wstring::npos ? 0 : separator + 1) + name;
  }

  // Gives the file in place the time of now, so that it is not older than
  // its folder, which putting it there made newer. Nothing depends on it
  // succeeding: the file is in place.
  void TouchDestination() {
    const Handle file(CreateFileW(destination_.c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file) return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SetFileTime(file.get(), nullptr, nullptr, &now);
  }

  bool Move() {
    replaced_ =
        calls_.Move(systemPath_, destination_, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    return replaced_;
  }

  // Gives up: the temporary file goes and the target stays as it was, or,
  // where the target could not be put right, the new file stays and the
  // failure says where.
  Failure Fail(DWORD error) {
    handle_.close();
    Failure failure = SystemFailure(error, target_);
    if (stranded_) {
      failure.reason += strandedNote_;
    } else {
      calls_.Delete(systemPath_);
    }
    return failure;
  }

  Handle handle_;
  std::string path_;
  std::wstring systemPath_;
  std::string target_;        // as the caller named it, for failures
  std::wstring destination_;  // what is replaced: a link's destination, not the link
  ReplaceCalls& calls_;
  bool replaced_ = false;
  bool stranded_ = false;     // the target is gone and the new file could not take its place
  std::string strandedNote_;  // where the files are then
};

class SystemCalls final : public ReplaceCalls {
 public:
  bool Replace(const std::wstring& replaced, const std::wstring& replacement,
               const std::wstring& backup) override {
    return ReplaceFileW(replaced.c_str(), replacement.c_str(),
                        backup.empty() ? nullptr : backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                        nullptr, nullptr) != 0;
  }
  bool Move(const std::wstring& from, const std::wstring& to, DWORD flags) override {
    return MoveFileExW(from.c_str(), to.c_str(), flags) != 0;
  }
  bool Delete(const std::wstring& path) override { return DeleteFileW(path.c_str()) != 0; }
  bool Exists(const std::wstring& path) override {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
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
  explicit WindowsEnv(ReplaceCalls& calls) : calls_(calls) {}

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
    if (Failure failure = CheckName(target)) return failure;
    std::wstring destination;
    if (Failure failure = SystemPath(target, destination)) return failure;
    if (Failure failure = CheckReplaceable(target, destination)) return failure;
    // The new file goes beside the file it replaces.
    destination = Destination(destination);
    const std::string folder = FolderOf(Narrow(destination));
    // A fresh name each try; CREATE_NEW never takes over another file. No
    // delete sharing: while this process holds the file, no other one's
    // RemoveStaleTemporaries can remove it.
    std::random_device random;
    DWORD error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path = JoinPath(folder, TemporaryName(GetCurrentProcessId(), random()));
      std::wstring wide;
      if (Failure failure = SystemPath(path, wide)) return failure;
      const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        file = std::make_unique<WindowsTemporary>(handle, std::move(path), std::move(wide), target,
                                                  std::move(destination), calls_);
        return {};
      }
      error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return SystemFailure(error, target);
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

  ReplaceCalls& calls_;
};

}  // namespace

ReplaceCalls& SystemReplaceCalls() {
  static SystemCalls calls;
  return calls;
}

std::unique_ptr<Env> MakeWindowsEnv(ReplaceCalls& calls) {
  return std::make_unique<WindowsEnv>(calls);
}

Env& DefaultEnv() {
  static WindowsEnv env(SystemReplaceCalls());
  return env;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // The C runtime's argv went through the ANSI code page, which loses every
  // character outside it; the wide command line has them all.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

bool OpenStandardStreams() {
  struct Standard {
    DWORD id;
    std::FILE* stream;
    const char* mode;
  };
  for (const Standard standard :
       {Standard{STD_INPUT_HANDLE, stdin, "r"}, Standard{STD_OUTPUT_HANDLE, stdout, "w"},
        Standard{STD_ERROR_HANDLE, stderr, "w"}}) {
    const HANDLE handle = GetStdHandle(standard.id);
    SetLastError(NO_ERROR);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        (GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR)) {
      continue;
    }
    // A handle that is missing, or whose number a file opened later could
    // take: the null device in its place, for the C runtime (which took the
    // handle when the program started) and for the system.
    if (std::freopen("NUL", standard.mode, standard.stream) == nullptr) return false;
    SetStdHandle(standard.id, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(standard.stream))));
  }
  return true;
}

namespace {
// The console's code page before PrepareConsole, to be given back; 0 where
// it was not changed. Read by the console's handler on a thread of its own.
std::atomic<UINT> consoleCodePage{0};
void RestoreConsole() {
  if (const UINT codePage = consoleCodePage.exchange(0); codePage != 0) {
    SetConsoleOutputCP(codePage);
  }
}
}  // namespace

void PrepareConsole() {
  // The console's code page outlives the program: give the old one back.
  const UINT codePage = GetConsoleOutputCP();
  if (codePage == 0 || codePage == CP_UTF8) return;  // no console, or UTF-8
  if (SetConsoleOutputCP(CP_UTF8)) {
    consoleCodePage.store(codePage);
    std::atexit(RestoreConsole);
  }
}

namespace {

// The one piece of process-wide state: the console's handler runs on a
// thread of its own and has nowhere else to leave what it saw.
std::atomic<int> interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free);

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  int none = 0;
  // A second one goes on to the default handling, which ends the process
  // without running what atexit registered: the console's code page is
  // given back here.
  if (!interrupted.compare_exchange_strong(none, interrupt ? 2 : 15)) {
    RestoreConsole();
    return FALSE;
  }
  if (interrupt) return TRUE;
  // Closing the console, logging off or shutting down end the process as
  // soon as this returns: wait here, so that the run can stop cleanly (the
  // system allows it a few seconds, then ends it anyway).
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

const std::atomic<int>& WatchInterrupts() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  return interrupted;
}

}  // namespace orvenna

namespace orvenna {

// The ANSI code page serves where it is a code page of its own; where the
// system has made it UTF-8, there is none besides UTF-8 (and
// WideCharToMultiByte would refuse the check for look-alikes).
std::optional<std::string> CodePageToUtf8(std::string_view bytes) {
  if (GetACP() == CP_UTF8 || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  if (bytes.empty()) return std::string();
  const int narrowLength = static_cast<int>(bytes.size());
  const int length =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), narrowLength, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), narrowLength, wide.data(),
                          length) != length) {
    return std::nullopt;
  }
  return Narrow(wide);
}

std::optional<std::string> Utf8ToCodePage(std::string_view text) {
  std::wstring wide;
  if (GetACP() == CP_UTF8 || !Widen(text, wide)) return std::nullopt;
  if (wide.empty()) return std::string();
  const int wideLength = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength,
                                         nullptr, 0, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return std::nullopt;
  std::string result(static_cast<size_t>(length), '\0');
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, result.data(),
                          length, nullptr, &usedDefault) != length ||
      usedDefault) {
    return std::nullopt;
  }
  return result;
}

}  // namespace orvenna
