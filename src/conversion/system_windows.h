#pragma once
// What the Windows platform files share: handles that close when they go,
// and the system's errors turned into failures with the system's own text.
// Windows only.

#include <windows.h>

#include <cstddef>
#include <string>
#include <utility>

#include "report.h"

namespace orvenna::win {

// Largest piece handed to one ReadFile or WriteFile.
constexpr size_t kMaxTransfer = size_t{1} << 30;

// Others may read, write, rename and delete the file while it is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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

// The system's text for an error code, in UTF-8, without the line end and
// final period that Windows puts after it.
std::string ReasonOf(DWORD error);

// A failure at `path` for the system's error code `error`.
Failure SystemFailure(DWORD error, std::string path);

// A failure at `path` for the calling thread's last error.
Failure LastFailure(std::string path);

}  // namespace orvenna::win
