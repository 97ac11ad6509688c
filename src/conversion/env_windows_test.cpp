// What only the Windows Env does: sharing with other programs, the old
// file's name and attributes kept, paths past MAX_PATH, the system's reasons.
// Built on Windows only; the same contracts for every platform are in
// env_test.cpp.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "env.h"
#include "env_windows.h"
#include "names.h"
#include "test_support.h"

namespace orvenna {
namespace {

using testing::ListNames;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

Env& env = DefaultEnv();

std::wstring Wide(const std::string& text) {
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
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

DWORD Attributes(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str());
}

Failure ReplaceWith(const std::string& target, const std::string& bytes) {
  std::unique_ptr<TemporaryFile> temp;
  if (Failure failure = env.CreateTemporary(target, temp)) return failure;
  if (Failure failure = temp->Write(bytes)) return failure;
  return temp->Replace();
}

TEST(WindowsEnv, ATargetHeldWithoutDeleteSharingIsKeptAndNoTemporaryStays) {
  TempDir dir;
  WriteFile(dir / "A.SRC", "old");
  Held held(dir / "A.SRC", FILE_SHARE_READ);
  const Failure failure = ReplaceWith(dir / "A.SRC", "new");
  EXPECT_TRUE(failure);
  EXPECT_EQ(failure.path, dir / "A.SRC");
  EXPECT_FALSE(failure.reason.empty());
  held.release();
  EXPECT_EQ(ReadFile(dir / "A.SRC"), "old");
  // Nothing else: neither our temporary file nor one of ReplaceFileW's own.
  EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"A.SRC"});
}

TEST(WindowsEnv, ATargetOpenForReadingWithDeleteSharingIsReplaced) {
  TempDir dir;
  WriteFile(dir / "A.SRC", "old");
  // The engine keeps the old file open for comparing while it replaces it.
  std::unique_ptr<ReadableFile> reader;
  ASSERT_FALSE(env.OpenReadable(dir / "A.SRC", reader));
  ASSERT_FALSE(ReplaceWith(dir / "A.SRC", "new"));
  char buffer[8];
  size_t got = 0;
  ASSERT_FALSE(reader->ReadAt(0, buffer, got));
  EXPECT_EQ(std::string(buffer, got), "old");  // the reader keeps the old file
  reader.reset();
  EXPECT_EQ(ReadFile(dir / "A.SRC"), "new");
  EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"A.SRC"});
}

TEST(WindowsEnv, AReplacedFileKeepsItsLetterCaseAndAttributesAndANewOneIsNotHidden) {
  TempDir dir;
  WriteFile(dir / "pump.src", "old");
  ASSERT_TRUE(SetFileAttributesW(Wide(dir / "pump.src").c_str(),
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_FALSE(ReplaceWith(dir / "PUMP.SRC", "new"));
  ASSERT_FALSE(ReplaceWith(dir / "VALVE.SRC", "new"));
  EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"VALVE.SRC", "pump.src"}));
  EXPECT_EQ(ReadFile(dir / "pump.src"), "new");
  EXPECT_NE(Attributes(dir / "pump.src") & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(Attributes(dir / "VALVE.SRC") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(WindowsEnv, ATemporaryFileCanBeRemovedOnlyOnceNobodyHoldsIt) {
  TempDir dir;
  // A live one: its owner's handle refuses the delete of any other process
  // (and of any other handle).
  std::unique_ptr<TemporaryFile> live;
  ASSERT_FALSE(env.CreateTemporary(dir / "A.SRC", live));
  EXPECT_FALSE(DeleteFileW(Wide(live->path()).c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  live.reset();
  // A stale one that something still holds stays until it is let go.
  const std::string name = TemporaryName(999999999, 7);  // no process has this number
  WriteFile(dir / name, "being written");
  Held held(dir / name, FILE_SHARE_READ | FILE_SHARE_WRITE);
  env.RemoveStaleTemporaries(dir.path());
  EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{name});
  held.release();
  env.RemoveStaleTemporaries(dir.path());
  EXPECT_TRUE(ListNames(dir.path()).empty());
}

TEST(WindowsEnv, PathsLongerThanMaxPathWorkWithEitherSeparator) {
  TempDir dir;
  // Made with the \\?\ form, which any Windows takes at any length.
  std::string folder = dir.path();
  std::wstring full = L"\\\\?\\" + Wide(dir.path());
  while (folder.size() < 2 * MAX_PATH) {
    const std::string part = "a-folder-name-of-forty-characters-length";
    folder += '\\' + part;
    full += L'\\' + Wide(part);
    ASSERT_TRUE(CreateDirectoryW(full.c_str(), nullptr)) << GetLastError();
  }
  // The engine's paths as a user types them, '/' and '\' mixed.
  const std::string target = folder + "/A.SRC";
  ASSERT_FALSE(ReplaceWith(target, "first"));
  ASSERT_FALSE(ReplaceWith(target, "second"));
  std::unique_ptr<ReadableFile> file;
  ASSERT_FALSE(env.OpenReadable(folder + "\\A.SRC", file));
  char buffer[16];
  size_t got = 0;
  ASSERT_FALSE(file->Read(buffer, got));
  EXPECT_EQ(std::string(buffer, got), "second");
  file.reset();
  std::vector<std::string> names;
  ASSERT_FALSE(
      env.ListFolder(folder, [&](const ListedEntry& entry) { names.emplace_back(entry.name); }));
  EXPECT_EQ(names, std::vector<std::string>{"A.SRC"});
  ASSERT_FALSE(env.Remove(target));
  // Taken down here: the test's own helpers stop at MAX_PATH.
  while (full.size() > 4 + Wide(dir.path()).size()) {
    EXPECT_TRUE(RemoveDirectoryW(full.c_str())) << GetLastError();
    full.resize(full.rfind(L'\\'));
  }
}

TEST(WindowsEnv, FailuresCarryTheSystemsReasonAsOneLine) {
  TempDir dir;
  std::unique_ptr<ReadableFile> file;
  const Failure missing = env.OpenReadable(dir / "missing.htm", file);
  EXPECT_EQ(missing.code, ErrorCode::kNotFound);
  ASSERT_FALSE(missing.reason.empty());
  EXPECT_EQ(missing.reason.find_first_of("\r\n"), std::string::npos) << missing.reason;
  EXPECT_NE(missing.reason.back(), '.') << missing.reason;
  EXPECT_EQ(env.OpenReadable(dir.path(), file).code, ErrorCode::kIsFolder);
  // Bytes that are no UTF-8 name no file; they are never guessed at.
  WriteFile(dir / "x.htm", "x");
  EXPECT_TRUE(env.OpenReadable(dir / "x\xff.htm", file));
}

// The replace step's system calls, failing where a case says and otherwise
// doing what the system does.
class ScriptedCalls final : public ReplaceCalls {
 public:
  using ReplaceStep =
      std::function<bool(const std::wstring& replaced, const std::wstring& replacement,
                         const std::wstring& backup, int call)>;
  using MoveStep =
      std::function<bool(const std::wstring& from, const std::wstring& to, DWORD flags, int call)>;

  ScriptedCalls(ReplaceStep replace, MoveStep move)
      : replace_(std::move(replace)), move_(std::move(move)) {}

  bool Replace(const std::wstring& replaced, const std::wstring& replacement,
               const std::wstring& backup) override {
    ++replaces_;
    if (replace_) return replace_(replaced, replacement, backup, replaces_);
    return system_.Replace(replaced, replacement, backup);
  }
  bool Move(const std::wstring& from, const std::wstring& to, DWORD flags) override {
    ++moves_;
    if (move_) return move_(from, to, flags, moves_);
    return system_.Move(from, to, flags);
  }
  bool Delete(const std::wstring& path) override { return system_.Delete(path); }
  bool Exists(const std::wstring& path) override { return system_.Exists(path); }

  int replaces() const { return replaces_; }

 private:
  ReplaceCalls& system_ = SystemReplaceCalls();
  ReplaceStep replace_;
  MoveStep move_;
  int replaces_ = 0;
  int moves_ = 0;
};

bool FailWith(DWORD error) {
  SetLastError(error);
  return false;
}

// ReplaceFileW stopping half way: the old file moved to the backup name (or,
// without `keep`, gone), the new one still under its own name.
bool StopHalfWay(const std::wstring& replaced, const std::wstring& backup, DWORD error,
                 bool keep = true) {
  if (keep) {
    EXPECT_TRUE(MoveFileExW(replaced.c_str(), backup.c_str(), 0)) << GetLastError();
  } else {
    EXPECT_TRUE(DeleteFileW(replaced.c_str())) << GetLastError();
  }
  return FailWith(error);
}

// Every way the replace step can fail or stop half way: the SRC file then
// holds the new bytes or the old ones, and nothing else is left beside it,
// or, where neither the move nor the way back works, the failure names
// where the new bytes (and the old ones) are. No SRC file is ever lost.
TEST(WindowsEnv, NoFileIsLostWhereReplacingStopsHalfWay) {
  // The new file's path, as the last ReplaceFileW call was given it.
  std::wstring newPath;
  const auto newFileStuck = [&newPath](const std::wstring& from, const std::wstring& to,
                                       DWORD flags, int) {
    return from == newPath ? FailWith(ERROR_ACCESS_DENIED)
                           : SystemReplaceCalls().Move(from, to, flags);
  };
  const auto noMove = [](const std::wstring&, const std::wstring&, DWORD, int) {
    return FailWith(ERROR_ACCESS_DENIED);
  };
  struct Case {
    std::string what;
    ScriptedCalls::ReplaceStep replace;
    ScriptedCalls::MoveStep move;
    std::string kept;  // what the SRC file holds after; empty: nothing, the failure says where
  };
  const std::vector<Case> cases = {
      {"1177: the move is finished",
       [](const std::wstring& r, const std::wstring&, const std::wstring& b, int) {
         return StopHalfWay(r, b, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
       },
       nullptr, "new"},
      {"1176 with the old file gone: the move is finished",
       [](const std::wstring& r, const std::wstring&, const std::wstring& b, int) {
         return StopHalfWay(r, b, ERROR_UNABLE_TO_MOVE_REPLACEMENT, false);
       },
       nullptr, "new"},
      {"1176 with nothing moved: tried again",
       [](const std::wstring& r, const std::wstring& n, const std::wstring& b, int call) {
         return call < 3 ? FailWith(ERROR_UNABLE_TO_MOVE_REPLACEMENT)
                         : SystemReplaceCalls().Replace(r, n, b);
       },
       nullptr, "new"},
      {"1177 and the new file cannot move: the old one is put back",
       [&newPath](const std::wstring& r, const std::wstring& n, const std::wstring& b, int) {
         newPath = n;
         return StopHalfWay(r, b, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
       },
       newFileStuck, "old"},
      {"1177 and nothing moves any more",
       [](const std::wstring& r, const std::wstring&, const std::wstring& b, int) {
         return StopHalfWay(r, b, ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
       },
       noMove, ""},
      {"a sharing violation that passes",
       [](const std::wstring& r, const std::wstring& n, const std::wstring& b, int call) {
         return call < 4 ? FailWith(ERROR_SHARING_VIOLATION)
                         : SystemReplaceCalls().Replace(r, n, b);
       },
       nullptr, "new"},
      {"a sharing violation that stays",
       [](const std::wstring&, const std::wstring&, const std::wstring&, int) {
         return FailWith(ERROR_SHARING_VIOLATION);
       },
       nullptr, "old"},
      {"no replacing on this file system: a plain rename",
       [](const std::wstring&, const std::wstring&, const std::wstring&, int) {
         return FailWith(ERROR_NOT_SUPPORTED);
       },
       nullptr, "new"},
      {"no replacing and no renaming",
       [](const std::wstring&, const std::wstring&, const std::wstring&, int) {
         return FailWith(ERROR_NOT_SUPPORTED);
       },
       noMove, "old"},
  };
  // Each case by itself: a failed assertion or an exception (a file the
  // test helpers cannot read) ends that case, names it, and the others run.
  const auto check = [](const Case& c) {
    TempDir dir;
    const std::string target = dir / "PUMP.SRC";
    WriteFile(target, "old");
    ScriptedCalls calls(c.replace, c.move);
    const std::unique_ptr<Env> scripted = MakeWindowsEnv(calls);
    std::unique_ptr<TemporaryFile> temp;
    ASSERT_FALSE(scripted->CreateTemporary(target, temp));
    ASSERT_FALSE(temp->Write("new"));
    const Failure failure = temp->Replace();
    temp.reset();
    EXPECT_GE(calls.replaces(), 1);
    if (!c.kept.empty()) {
      EXPECT_EQ(static_cast<bool>(failure), c.kept == "old") << failure.reason;
      EXPECT_EQ(ReadFile(target), c.kept);
      EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"PUMP.SRC"});
      return;
    }
    // Nothing worked: both files are kept where the failure says.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure.path, target);
    const std::string newAt = "; the new file is at ";
    const std::string oldAt = ", the previous one at ";
    const size_t n = failure.reason.find(newAt);
    const size_t o = failure.reason.find(oldAt);
    ASSERT_NE(n, std::string::npos) << failure.reason;
    ASSERT_NE(o, std::string::npos) << failure.reason;
    EXPECT_EQ(ReadFile(failure.reason.substr(n + newAt.size(), o - n - newAt.size())), "new");
    EXPECT_EQ(ReadFile(failure.reason.substr(o + oldAt.size())), "old");
    EXPECT_FALSE(testing::Exists(target));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      check(c);
    } catch (const std::exception& error) {
      ADD_FAILURE() << c.what << ": " << error.what();
    }
  }
}

// Only a file that is not there is "not found": a missing folder on the
// way, a drive that does not exist and a share that cannot be reached are
// failures, so that a share dropping in the middle of a run never turns
// into SRC files without their sections.
TEST(WindowsEnv, OnlyAFileThatIsNotThereIsNotFound) {
  TempDir dir;
  std::unique_ptr<ReadableFile> file;
  EXPECT_EQ(env.OpenReadable(dir / "missing.htm", file).code, ErrorCode::kNotFound);

  std::vector<std::string> unreachable = {JoinPath(dir / "no folder", "Pump_ALARM.HTM"),
                                          R"(\\no-such-server.invalid\share\Pump_ALARM.HTM)"};
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'Z'; letter >= 'D'; --letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) {
      unreachable.push_back(std::string(1, letter) + R"(:\docs\Pump_ALARM.HTM)");
      break;
    }
  }
  for (const std::string& path : unreachable) {
    const Failure failure = env.OpenReadable(path, file);
    EXPECT_TRUE(failure) << path;
    EXPECT_NE(failure.code, ErrorCode::kNotFound) << path << ": " << failure.reason;
  }
}

}  // namespace
}  // namespace orvenna
