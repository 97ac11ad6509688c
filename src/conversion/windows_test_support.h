#pragma once
// Test helpers for what only Windows does with files: another program
// holding a file, and replacing a file in one call. Windows only.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "env.h"
#include "path_windows.h"

namespace orvenna::testing {

// `text` as the wide system calls take it.
inline std::wstring Wide(const std::string& text) {
  std::wstring wide;
  EXPECT_TRUE(win::Widen(text, wide)) << text;
  return wide;
}

// A file held open for reading, as another program (a scanner, an editor)
// would hold it, with the given sharing.
class Held {
 public:
  Held(const std::string& path, DWORD share)
      : handle_(CreateFileW(Wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << path;
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { release(); }
  void release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// Writes `bytes` to a temporary file of `env` for `target` and puts it in
// the target's place.
inline Failure ReplaceWith(Env& env, const std::string& target, const std::string& bytes) {
  std::unique_ptr<TemporaryFile> temp;
  if (Failure failure = env.CreateTemporary(target, temp)) return failure;
  if (Failure failure = temp->Write(bytes)) return failure;
  return temp->Replace();
}

}  // namespace orvenna::testing
