// The platform's Env against the contracts in env.h: the same cases run on
// every platform.

#include "env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>

#include "names.h"
#include "test_support.h"

namespace orvenna {
namespace {

namespace fs = std::filesystem;
using testing::Exists;
using testing::ListNames;
using testing::PathOf;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

Env& env = DefaultEnv();

// Each entry's kind, whether it is hidden, and whether it is a link.
using Listed = std::tuple<EntryKind, bool, bool>;

std::map<std::string, Listed> Listing(const std::string& folder) {
  std::map<std::string, Listed> entries;
  const Failure failure = env.ListFolder(folder, [&](const ListedEntry& entry) {
    entries[std::string(entry.name)] = {entry.kind, entry.hidden, entry.link};
  });
  EXPECT_FALSE(failure) << failure.reason;
  return entries;
}

TEST(Env, ListsEveryEntryWithItsKindAndNamesAsTheyAre) {
  TempDir dir;
  WriteFile(dir / "Kühlung_Main.htm", "");
  WriteFile(dir / "日本.htm", "");
  WriteFile(dir / ".hidden", "");
  testing::MakeFolder(dir / "Folder");
  std::map<std::string, Listed> expected = {
      {"Kühlung_Main.htm", {EntryKind::kFile, false, false}},
      {"日本.htm", {EntryKind::kFile, false, false}},
      {".hidden", {EntryKind::kFile, true, false}},
      {"Folder", {EntryKind::kFolder, false, false}},
  };
  std::error_code noLinks;
  fs::create_symlink(PathOf(dir / "Folder"), PathOf(dir / "to folder"), noLinks);
  if (!noLinks) {
    fs::create_symlink(PathOf(dir / "日本.htm"), PathOf(dir / "to file"));
    fs::create_symlink(PathOf(dir / "gone"), PathOf(dir / "broken"));
    expected.insert({{"to folder", {EntryKind::kFolder, false, true}},
                     {"to file", {EntryKind::kFile, false, true}},
                     {"broken", {EntryKind::kBrokenLink, false, true}}});
  }
  EXPECT_EQ(Listing(dir.path()), expected);
}

TEST(Env, ListingAFolderThatIsNoneFails) {
  TempDir dir;
  WriteFile(dir / "file", "");
  for (const std::string& folder : {dir / "missing", dir / "file"}) {
    const Failure failure = env.ListFolder(folder, [](const ListedEntry&) {});
    ASSERT_TRUE(failure) << folder;
    EXPECT_EQ(failure.path, folder);
    EXPECT_FALSE(failure.reason.empty());
  }
  EXPECT_EQ(env.ListFolder(dir / "missing", [](const ListedEntry&) {}).code, ErrorCode::kNotFound);
}

TEST(Env, OpensOnlyOrdinaryFilesAndReadsThemBothWays) {
  TempDir dir;
  WriteFile(dir / "page", "0123456789");
  testing::MakeFolder(dir / "folder");
  std::unique_ptr<ReadableFile> file;
  EXPECT_EQ(env.OpenReadable(dir / "missing", file).code, ErrorCode::kNotFound);
  EXPECT_EQ(env.OpenReadable(dir / "folder", file).code, ErrorCode::kIsFolder);
  EXPECT_EQ(file, nullptr);

  ASSERT_FALSE(env.OpenReadable(dir / "page", file));
  EXPECT_EQ(file->size(), 10u);
  char buffer[4];
  size_t got = 0;
  ASSERT_FALSE(file->Read(buffer, got));
  EXPECT_EQ(std::string_view(buffer, got), "0123");
  // Reading at an offset leaves the sequence where it was.
  ASSERT_FALSE(file->ReadAt(8, buffer, got));
  EXPECT_EQ(std::string_view(buffer, got), "89");
  ASSERT_FALSE(file->ReadAt(10, buffer, got));
  EXPECT_EQ(got, 0u);
  std::string rest;
  while (!file->Read(buffer, got) && got > 0) rest.append(buffer, got);
  EXPECT_EQ(rest, "456789");
}

// Which file a path leads to: the same for another spelling of its path,
// another for a file of the same bytes; what it is; nothing where nothing
// is. An open file tells its identity, size and time as they are now.
TEST(Env, IdentifiesFilesAndTellsAnOpenFilesStateNow) {
  TempDir dir;
  WriteFile(dir / "page", "0123");
  WriteFile(dir / "copy", "0123");
  FileIdentity page, again, copy;
  EntryKind kind{};
  ASSERT_FALSE(env.Identify(dir / "page", page, kind));
  EXPECT_EQ(kind, EntryKind::kFile);
  ASSERT_FALSE(env.Identify(JoinPath(dir / ".", "page"), again, kind));
  EXPECT_EQ(again, page);
  ASSERT_FALSE(env.Identify(dir / "copy", copy, kind));
  EXPECT_NE(copy, page);
  ASSERT_FALSE(env.Identify(dir.path(), again, kind));
  EXPECT_EQ(kind, EntryKind::kFolder);
  EXPECT_EQ(env.Identify(dir / "missing", again, kind).code, ErrorCode::kNotFound);
  if (kSeparator == '/') {
    ASSERT_FALSE(env.Identify("/dev/null", again, kind));
    EXPECT_EQ(kind, EntryKind::kOther);
  } else {
    EXPECT_EQ(env.Identify("NUL", again, kind).code, ErrorCode::kReservedName);
  }

  std::unique_ptr<ReadableFile> file;
  ASSERT_FALSE(env.OpenReadable(dir / "page", file));
  FileState opened, now;
  ASSERT_FALSE(file->State(opened));
  EXPECT_EQ(opened.identity, page);
  EXPECT_EQ(opened.size, 4u);
  WriteFile(dir / "page", "012345");
  ASSERT_FALSE(file->State(now));
  EXPECT_EQ(now.identity, page);
  EXPECT_EQ(now.size, 6u);
  fs::last_write_time(PathOf(dir / "page"),
                      fs::last_write_time(PathOf(dir / "page")) + std::chrono::seconds(5));
  ASSERT_FALSE(file->State(opened));
  EXPECT_NE(opened.modified, now.modified);
}

TEST(Env, ATemporaryFileReplacesItsTargetOnlyWhenAskedAndIsGoneOtherwise) {
  TempDir dir;
  WriteFile(dir / "OLD.SRC", "old");
  for (const std::string& target : {dir / "OLD.SRC", dir / "NEW.SRC"}) {
    std::unique_ptr<TemporaryFile> temp;
    ASSERT_FALSE(env.CreateTemporary(target, temp));
    const std::string name = testing::Utf8(PathOf(temp->path()).filename());
    EXPECT_TRUE(IsTemporaryName(name)) << name;
    EXPECT_EQ(temp->path(), dir / name);  // beside the target
    ASSERT_FALSE(temp->Write("new, longer"));
    ASSERT_FALSE(temp->Truncate(3));
    ASSERT_FALSE(temp->Write("!"));
    if (target == dir / "OLD.SRC") {
      EXPECT_EQ(ReadFile(target), "old");
    }
    ASSERT_FALSE(temp->Replace());
    EXPECT_EQ(ReadFile(target), "new!");
  }
  {
    std::unique_ptr<TemporaryFile> dropped;
    ASSERT_FALSE(env.CreateTemporary(dir / "OLD.SRC", dropped));
    ASSERT_FALSE(dropped->Write("never"));
  }
  EXPECT_EQ(ListNames(dir.path()), (std::vector<std::string>{"NEW.SRC", "OLD.SRC"}));
  EXPECT_EQ(ReadFile(dir / "OLD.SRC"), "new!");
}

TEST(Env, AReplacedFileKeepsItsPermissions) {
  TempDir dir;
  const std::string target = dir / "A.SRC";
  WriteFile(target, "old");
  fs::permissions(PathOf(target),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::perms before = fs::status(PathOf(target)).permissions();
  std::unique_ptr<TemporaryFile> temp;
  ASSERT_FALSE(env.CreateTemporary(target, temp));
  ASSERT_FALSE(temp->Write("new"));
  ASSERT_FALSE(temp->Replace());
  EXPECT_EQ(fs::status(PathOf(target)).permissions(), before);
}

TEST(Env, AFailedReplaceKeepsTheTargetAndLeavesNoTemporaryFile) {
  TempDir dir;
  // A folder takes the file's place after the temporary file was made.
  WriteFile(dir / "A.SRC", "old");
  std::unique_ptr<TemporaryFile> temp;
  ASSERT_FALSE(env.CreateTemporary(dir / "A.SRC", temp));
  ASSERT_FALSE(temp->Write("new"));
  fs::remove(PathOf(dir / "A.SRC"));
  testing::MakeFolder(dir / "A.SRC");
  WriteFile(JoinPath(dir / "A.SRC", "inside"), "kept");
  const Failure failure = temp->Replace();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure.path, dir / "A.SRC");
  EXPECT_FALSE(failure.reason.empty());
  temp.reset();
  EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"A.SRC"});
  EXPECT_EQ(ReadFile(JoinPath(dir / "A.SRC", "inside")), "kept");

  // A folder that is not there: "not found" on POSIX; on Windows a missing
  // folder on the way is never taken for a missing file.
  std::unique_ptr<TemporaryFile> nowhere;
  const Failure missing = env.CreateTemporary(JoinPath(dir / "missing", "A.SRC"), nowhere);
  EXPECT_EQ(missing.code, kSeparator == '/' ? ErrorCode::kNotFound : ErrorCode::kOther);
}

TEST(Env, ALinkIsWrittenThrough) {
  TempDir dir, elsewhere;
  WriteFile(elsewhere / "real.SRC", "old");
  std::error_code noLinks;
  fs::create_symlink(PathOf(elsewhere / "real.SRC"), PathOf(dir / "A.SRC"), noLinks);
  if (noLinks) GTEST_SKIP() << "no symbolic links here";
  std::unique_ptr<TemporaryFile> temp;
  ASSERT_FALSE(env.CreateTemporary(dir / "A.SRC", temp));
  ASSERT_FALSE(temp->Write("new"));
  ASSERT_FALSE(temp->Replace());
  EXPECT_TRUE(fs::is_symlink(PathOf(dir / "A.SRC")));
  EXPECT_EQ(ReadFile(elsewhere / "real.SRC"), "new");
  EXPECT_EQ(ListNames(elsewhere.path()), std::vector<std::string>{"real.SRC"});
}

// Only an ordinary file is ever replaced, also through a link: a device, a
// pipe or a folder in the target's place, or at the end of its link, is
// refused before anything is made.
TEST(Env, NothingButAnOrdinaryFileIsReplaced) {
  TempDir dir, elsewhere;
  testing::MakeFolder(elsewhere / "folder");
  const bool fifos = testing::MakeFifo(elsewhere / "fifo");
  struct Case {
    std::string what;
    std::function<bool(const std::string&)> make;  // false: not on this platform
    ErrorCode code;
  };
  const auto link = [](const std::string& to) {
    return [to](const std::string& at) {
      std::error_code error;
      fs::create_symlink(PathOf(to), PathOf(at), error);
      return !error;
    };
  };
  const std::vector<Case> cases = {
      {"a folder", [](const std::string& at) { return fs::create_directory(PathOf(at)); },
       ErrorCode::kIsFolder},
      {"a FIFO", [&](const std::string& at) { return fifos && testing::MakeFifo(at); },
       ErrorCode::kNotFile},
      {"a link to a FIFO",
       [&](const std::string& at) { return fifos && link(elsewhere / "fifo")(at); },
       ErrorCode::kBadLink},
      {"a link to a folder", link(elsewhere / "folder"), ErrorCode::kBadLink},
      {"a link that leads nowhere", link(elsewhere / "gone"), ErrorCode::kBadLink},
      {"a link to itself", link(dir / "loop.SRC"), ErrorCode::kBadLink},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string target =
        dir / (i == cases.size() - 1 ? "loop.SRC" : "T" + std::to_string(i) + ".SRC");
    if (!c.make(target)) continue;
    const std::vector<std::string> before = ListNames(dir.path());
    std::unique_ptr<TemporaryFile> temp;
    const Failure failure = env.CreateTemporary(target, temp);
    EXPECT_EQ(failure.code, c.code) << c.what;
    EXPECT_EQ(failure.path, target) << c.what;
    EXPECT_FALSE(failure.reason.empty()) << c.what;
    EXPECT_EQ(temp, nullptr) << c.what;
    EXPECT_EQ(ListNames(dir.path()), before) << c.what;
  }
  EXPECT_EQ(ListNames(elsewhere.path()).size(), fifos ? 2u : 1u);
  if (fifos) {
    EXPECT_TRUE(fs::is_fifo(PathOf(elsewhere / "fifo")));
  }
}

TEST(Env, StaleTemporaryFilesGoAndLiveOnesStay) {
  TempDir dir;
  const std::string stale = TemporaryName(999999999, 1);  // no process has this number
  WriteFile(dir / stale, "left by a killed run");
  std::unique_ptr<TemporaryFile> live;
  ASSERT_FALSE(env.CreateTemporary(dir / "A.SRC", live));
  WriteFile(dir / ".orvenna-other.tmp", "not ours");
  env.RemoveStaleTemporaries(dir.path());
  const std::vector<std::string> names = ListNames(dir.path());
  EXPECT_EQ(std::count(names.begin(), names.end(), stale), 0);
  EXPECT_TRUE(Exists(live->path()));
  EXPECT_TRUE(Exists(dir / ".orvenna-other.tmp"));
}

// A temporary file is judged by whether its maker still holds it, never by
// the process number in its name, which means nothing to a run in another
// PID namespace, a container or on another host: a live file under the
// number of no process here stays, a left-over one under the number of a
// running process goes. (Windows judges by the number as well.)
TEST(Env, ATemporaryFileIsJudgedByItsMakerHoldingItNotByItsNumber) {
  if (kSeparator != '/') GTEST_SKIP() << "judged by the process number as well on Windows";
  TempDir dir;
  std::unique_ptr<TemporaryFile> live;
  ASSERT_FALSE(env.CreateTemporary(dir / "A.SRC", live));
  ASSERT_FALSE(live->Write("being written"));
  // As another namespace's run would name it: a number no process here has.
  const std::string foreign = dir / TemporaryName(999999999, 7);
  fs::rename(PathOf(live->path()), PathOf(foreign));
  // Left behind by a run that ended, under a number that runs here (1 always does).
  const std::string left = dir / TemporaryName(1, 8);
  WriteFile(left, "left behind");

  env.RemoveStaleTemporaries(dir.path());

  EXPECT_TRUE(Exists(foreign));
  EXPECT_FALSE(Exists(left));
}

// Names that Windows takes for devices, or cannot hold: refused before any
// file is touched. Elsewhere they are ordinary names.
TEST(Env, NamesWindowsReservesAreRefusedThere) {
  if (kSeparator != '\\') GTEST_SKIP() << "ordinary names here";
  TempDir dir;
  for (const char* name : {"CON.SRC", "con.src", "NUL", "Aux.x.y", "COM1.SRC", "lpt9.SRC",
                           "PRN.SRC", "TRAILING.", "TRAILING "}) {
    std::unique_ptr<TemporaryFile> temp;
    const Failure create = env.CreateTemporary(dir / name, temp);
    EXPECT_EQ(create.code, ErrorCode::kReservedName) << name;
    EXPECT_EQ(create.path, dir / name);
    std::unique_ptr<ReadableFile> file;
    EXPECT_EQ(env.OpenReadable(dir / name, file).code, ErrorCode::kReservedName) << name;
  }
  for (const char* name : {"CONSOLE.SRC", "COM10.SRC", "NULL.SRC", "A.CON"}) {
    std::unique_ptr<TemporaryFile> temp;
    EXPECT_FALSE(env.CreateTemporary(dir / name, temp)) << name;
  }
  EXPECT_TRUE(ListNames(dir.path()).empty());
}

}  // namespace
}  // namespace orvenna
