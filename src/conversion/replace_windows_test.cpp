// Putting a new file in its target's place on Windows: sharing with other
// programs, the old file's name and attributes kept, and every way the
// system can stop half way without a file being lost. Built on Windows only.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "env.h"
#include "names.h"
#include "replace_windows.h"
#include "test_support.h"
#include "windows_test_support.h"

namespace orvenna {
namespace {

using testing::Held;
using testing::ListNames;
using testing::ReadFile;
using testing::TempDir;
using testing::Wide;
using testing::WriteFile;

Env& env = DefaultEnv();

DWORD Attributes(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str());
}

Failure ReplaceWith(const std::string& target, const std::string& bytes) {
  return testing::ReplaceWith(env, target, bytes);
}

TEST(WindowsReplace, ATargetHeldWithoutDeleteSharingIsKeptAndNoTemporaryStays) {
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

TEST(WindowsReplace, ATargetOpenForReadingWithDeleteSharingIsReplaced) {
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

TEST(WindowsReplace, AReplacedFileKeepsItsLetterCaseAndAttributesAndANewOneIsNotHidden) {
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
TEST(WindowsReplace, NoFileIsLostWhereReplacingStopsHalfWay) {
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
    std::unique_ptr<TemporaryFile> temp;
    ASSERT_FALSE(CreateWindowsTemporary(target, calls, temp));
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

}  // namespace
}  // namespace orvenna
