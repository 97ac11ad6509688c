#include "folder_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace orvenna {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(LoadFolders, FillsTheFieldsFromTheLinesThatCanBeRead) {
  const struct {
    const char* content;  // null: no file
    Folders loaded;
  } cases[] = {
      {nullptr, {"start doc", "start src"}},
      {"", {"start doc", "start src"}},
      {"only\r\n", {"only", "start src"}},
      {"only", {"only", "start src"}},  // a last line needs no terminator
      {"\r\n/src\r\n", {"", "/src"}},
      {"/doc\r\n/src\r\nignored\r\n", {"/doc", "/src"}},
      {"  /doc  \r\n /src \r\n", {"  /doc  ", " /src "}},
      {"/doc\n/src", {"/doc", "/src"}},
      {"/doc\r/src\r", {"/doc", "/src"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.content) WriteFile(dir / "settings.ini", c.content);
    Folders folders{"start doc", "start src"};
    LoadFolders(dir.path(), folders);
    EXPECT_EQ(folders.doc, c.loaded.doc) << (c.content ? c.content : "no file");
    EXPECT_EQ(folders.src, c.loaded.src) << (c.content ? c.content : "no file");
  }
}

TEST(LoadFolders, AFolderInPlaceOfTheFileLoadsNothing) {
  TempDir dir;
  testing::MakeFolder(dir / "settings.ini");
  Folders folders{"doc", "src"};
  LoadFolders(dir.path(), folders);
  EXPECT_EQ(folders.doc, "doc");
  EXPECT_EQ(folders.src, "src");
}

TEST(SaveFolders, AlwaysWritesTwoLinesThatLoadBackExactly) {
  const Folders cases[] = {{"", ""}, {" /a b ", "/c "}, {"/Doc/Ä", ""}};
  for (const Folders& saved : cases) {
    TempDir dir;
    ASSERT_FALSE(SaveFolders(dir.path(), saved));
    EXPECT_EQ(ReadFile(dir / "settings.ini"), saved.doc + "\r\n" + saved.src + "\r\n");
    Folders loaded{"x", "y"};
    LoadFolders(dir.path(), loaded);
    EXPECT_EQ(loaded.doc, saved.doc);
    EXPECT_EQ(loaded.src, saved.src);
  }
}

TEST(SaveFolders, AFailureNamesThePathAndKeepsThePreviousFile) {
  TempDir dir;
  const Failure missing = SaveFolders(dir / "missing", {"a", "b"});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing.what, "cannot create settings file");
  EXPECT_EQ(missing.path, JoinPath(dir / "missing", "settings.ini"));
  if (kSeparator == '/') {
    // On Windows a missing folder on the way is a failure of its own kind,
    // never "not found".
    EXPECT_EQ(missing.code, ErrorCode::kNotFound);
  }
  EXPECT_FALSE(missing.reason.empty());

  testing::MakeFolder(dir / "settings.ini");
  const Failure blocked = SaveFolders(dir.path(), {"a", "b"});
  ASSERT_TRUE(blocked);
  EXPECT_EQ(blocked.what, "cannot replace settings file");
  EXPECT_EQ(blocked.path, dir / "settings.ini");
  EXPECT_EQ(testing::ListNames(dir.path()), std::vector<std::string>{"settings.ini"});
}

TEST(SaveFolders, ASettingsFileThatIsALinkIsWrittenThrough) {
  TempDir dir, elsewhere;
  WriteFile(elsewhere / "kept.ini", "old\r\n");
  std::error_code error;
  std::filesystem::create_symlink(testing::PathOf(elsewhere / "kept.ini"),
                                  testing::PathOf(dir / "settings.ini"), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();

  ASSERT_FALSE(SaveFolders(dir.path(), {"/d", "/s"}));

  EXPECT_TRUE(std::filesystem::is_symlink(testing::PathOf(dir / "settings.ini")));
  EXPECT_EQ(ReadFile(elsewhere / "kept.ini"), "/d\r\n/s\r\n");
  EXPECT_EQ(testing::ListNames(elsewhere.path()), std::vector<std::string>{"kept.ini"});
}

// Only an ordinary file is replaced: a settings file that is a link to a
// pipe or a folder stays what it is.
TEST(SaveFolders, ASettingsFileLinkedToAnythingButAFileIsKept) {
  TempDir dir, elsewhere;
  testing::MakeFolder(elsewhere / "folder");
  std::vector<std::string> targets = {elsewhere / "folder"};
  if (testing::MakeFifo(elsewhere / "fifo")) targets.push_back(elsewhere / "fifo");
  for (const std::string& target : targets) {
    std::filesystem::remove(testing::PathOf(dir / "settings.ini"));
    std::error_code error;
    std::filesystem::create_symlink(testing::PathOf(target), testing::PathOf(dir / "settings.ini"),
                                    error);
    if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();

    const Failure failure = SaveFolders(dir.path(), {"/d", "/s"});

    EXPECT_EQ(failure.what, "the settings file is a link to something that is not a regular file")
        << target;
    EXPECT_EQ(failure.path, dir / "settings.ini");
    EXPECT_TRUE(std::filesystem::is_symlink(testing::PathOf(dir / "settings.ini")));
    EXPECT_EQ(testing::ListNames(dir.path()), std::vector<std::string>{"settings.ini"});
  }
  EXPECT_TRUE(std::filesystem::is_directory(testing::PathOf(elsewhere / "folder")));
  EXPECT_EQ(testing::ListNames(elsewhere.path()).size(), targets.size());
}

}  // namespace
}  // namespace orvenna
