#pragma once
// The step that writes a new file beside its target and puts it in the
// target's place on Windows. Its few system calls stand behind ReplaceCalls,
// so that tests can make them fail as real file systems do (a scanner's
// sharing violation, ReplaceFileW stopping half way) and show that no file
// is ever lost. Windows only.

#include <windows.h>

#include <memory>
#include <string>

#include "env.h"

namespace orvenna {

// The system calls of the replace step. Each returns what its Win32 call
// returns and leaves its error for GetLastError().
class ReplaceCalls {
 public:
  virtual ~ReplaceCalls() = default;
  // ReplaceFileW(replaced, replacement, backup, REPLACEFILE_IGNORE_MERGE_ERRORS).
  virtual bool Replace(const std::wstring& replaced, const std::wstring& replacement,
                       const std::wstring& backup) = 0;
  // MoveFileExW(from, to, flags).
  virtual bool Move(const std::wstring& from, const std::wstring& to, DWORD flags) = 0;
  // DeleteFileW(path).
  virtual bool Delete(const std::wstring& path) = 0;
  // Whether anything is at `path` (GetFileAttributesW).
  virtual bool Exists(const std::wstring& path) = 0;
};

// The calls as the system makes them. Lives as long as the program;
// DefaultEnv() puts its files in place through them.
ReplaceCalls& SystemReplaceCalls();

// Env::CreateTemporary on Windows: a new hidden file beside the file that
// replacing `target` replaces, put in place through `calls`, which must
// outlive it.
Failure CreateWindowsTemporary(const std::string& target, ReplaceCalls& calls,
                               std::unique_ptr<TemporaryFile>& file);

}  // namespace orvenna
