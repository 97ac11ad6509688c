// Writing a new file beside its target and putting it in the target's place
// on Windows, so that no file is ever lost, also where another program holds
// the target or the system stops half way.

#include "replace_windows.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <utility>

#include "names.h"
#include "path_windows.h"
#include "system_windows.h"

namespace orvenna {

namespace win {
namespace {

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

// Whether a failed replace may work a moment later: another program (a
// virus scanner, an indexer, a backup) has the file open, or a deleted file
// of that name is still held open by someone.
bool IsPassing(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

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

}  // namespace
}  // namespace win

ReplaceCalls& SystemReplaceCalls() {
  static win::SystemCalls calls;
  return calls;
}

Failure CreateWindowsTemporary(const std::string& target, ReplaceCalls& calls,
                               std::unique_ptr<TemporaryFile>& file) {
  using namespace win;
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
                                                std::move(destination), calls);
      return {};
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return SystemFailure(error, target);
}

}  // namespace orvenna
