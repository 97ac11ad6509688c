// What only the Windows Env does: stale temporary files, paths past
// MAX_PATH, the system's reasons, what counts as not found. Built on Windows
// only; the same contracts for every platform are in env_test.cpp, the
// replace step's own cases in replace_windows_test.cpp.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "env.h"
#include "names.h"
#include "test_support.h"
#include "windows_test_support.h"

namespace orvenna {
namespace {

using testing::Held;
using testing::ListNames;
using testing::TempDir;
using testing::Wide;
using testing::WriteFile;

Env& env = DefaultEnv();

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
  ASSERT_FALSE(testing::ReplaceWith(env, target, "first"));
  ASSERT_FALSE(testing::ReplaceWith(env, target, "second"));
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
