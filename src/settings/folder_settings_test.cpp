#include "folder_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "code_page.h"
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
      {nullptr, {"", ""}},
      {"", {"", ""}},
      {"only\r\n", {"only", ""}},
      {"only", {"only", ""}},  // a last line needs no terminator
      {"\r\n/src\r\n", {"", "/src"}},
      {"/doc\r\n/src\r\nignored\r\n", {"/doc", "/src"}},
      {"  /doc  \r\n /src \r\n", {"  /doc  ", " /src "}},
      {"/doc\n/src", {"/doc", "/src"}},
      {"/doc\r/src\r", {"/doc", "/src"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.content) WriteFile(dir / "settings.ini", c.content);
    const Folders folders = LoadFolders(dir.path()).text;
    EXPECT_EQ(folders.doc, c.loaded.doc) << (c.content ? c.content : "no file");
    EXPECT_EQ(folders.src, c.loaded.src) << (c.content ? c.content : "no file");
  }
}

TEST(LoadFolders, AFolderInPlaceOfTheFileLoadsNothing) {
  TempDir dir;
  testing::MakeFolder(dir / "settings.ini");
  const Folders folders = LoadFolders(dir.path()).text;
  EXPECT_EQ(folders.doc, "");
  EXPECT_EQ(folders.src, "");
}

// A line longer than any path (a damaged or hostile file) is read as empty
// and never held whole; the line after it is read as usual.
TEST(LoadFolders, ALineLongerThanAnyPathIsEmpty) {
  const std::string longest(kLongestSettingsLine, 'a');
  const std::string huge(5u << 20, 'h');
  const struct {
    const char* name;
    std::string content;
    Folders loaded;
  } cases[] = {
      {"longest line", longest + "\r\n/src\r\n", {longest, "/src"}},
      {"one byte more", longest + "b\r\n/src\r\n", {"", "/src"}},
      {"5 MiB first line", huge + "\r\n/src\r\n", {"", "/src"}},
      {"5 MiB second line without end", "/doc\r\n" + huge, {"/doc", ""}},
      {"5 MiB line ending in LF", huge + "\n/src", {"", "/src"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "settings.ini", c.content);
    const LoadedFolders loaded = LoadFolders(dir.path());
    EXPECT_EQ(loaded.text.doc.size(), c.loaded.doc.size()) << c.name;
    EXPECT_TRUE(loaded.text.doc == c.loaded.doc) << c.name;
    EXPECT_EQ(loaded.text.src, c.loaded.src) << c.name;
  }
}

// (A character with no form in an 8-bit code page is written in UTF-8 on
// every system.)
TEST(SaveFolders, AlwaysWritesTwoLinesThatLoadBackExactly) {
  const Folders cases[] = {{"", ""}, {" /a b ", "/c "}, {"/Doc/中", ""}};
  for (const Folders& saved : cases) {
    TempDir dir;
    ASSERT_FALSE(SaveFolders(dir.path(), saved));
    EXPECT_EQ(ReadFile(dir / "settings.ini"), saved.doc + "\r\n" + saved.src + "\r\n");
    const Folders loaded = LoadFolders(dir.path()).text;
    EXPECT_EQ(loaded.doc, saved.doc);
    EXPECT_EQ(loaded.src, saved.src);
  }
}

// Whether this system reads text files in code page 1252 besides UTF-8:
// Windows under a Western locale (wine's default) does; Linux has no code
// page but UTF-8, and a file's bytes are what the folder's name is.
bool ReadsCodePage1252() {
  return kSeparator == '\\' && CodePageToUtf8("\xFC") == std::optional<std::string>("\xC3\xBC");
}

void SkipOtherCodePages() {
  if (kSeparator == '\\' && !ReadsCodePage1252()) {
    GTEST_SKIP() << "the ANSI code page is not 1252 here";
  }
}

// A file loaded and saved without change keeps every byte, in whatever
// encoding it was written: the system's code page (a folder with "ü" as
// 0xFC), UTF-8, or bytes that are text in neither.
TEST(SaveFolders, AFileSavedUnchangedKeepsEveryByte) {
  SkipOtherCodePages();
  const bool ansi = ReadsCodePage1252();
  const struct {
    const char* name;
    std::string content;
    Folders text;  // on Linux the text is the bytes
    Folders textIn1252;
  } cases[] = {
      {"code page",
       "C:\\Anlagen\xFC"
       "bersicht\r\n/src\r\n",
       {"C:\\Anlagen\xFC"
        "bersicht",
        "/src"},
       {"C:\\Anlagen\xC3\xBC"
        "bersicht",
        "/src"}},
      {"UTF-8",
       "/doc/\xC3\xA4\r\n/\xE4\xB8\xAD\r\n",
       {"/doc/\xC3\xA4", "/\xE4\xB8\xAD"},
       {"/doc/\xC3\xA4", "/\xE4\xB8\xAD"}},
      {"bytes",
       "/d\x9B\xFF\r\n\x80\r\n",
       {"/d\x9B\xFF", "\x80"},
       {"/d\xE2\x80\xBA\xC3\xBF", "\xE2\x82\xAC"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "settings.ini", c.content);
    const LoadedFolders loaded = LoadFolders(dir.path());
    const Folders& text = ansi ? c.textIn1252 : c.text;
    EXPECT_EQ(loaded.text.doc, text.doc) << c.name;
    EXPECT_EQ(loaded.text.src, text.src) << c.name;
    ASSERT_FALSE(SaveFolders(dir.path(), loaded.text, loaded)) << c.name;
    EXPECT_EQ(ReadFile(dir / "settings.ini"), c.content) << c.name;
  }
}

// An edited folder is written in the encoding the file had where it fits
// there; a new file, or one in the code page whose folders no longer fit
// it, is written in the code page where every character fits, in UTF-8
// otherwise (Linux: always UTF-8, a line not edited keeping its bytes).
TEST(SaveFolders, EditedFoldersKeepTheFilesEncodingWhereTheyFit) {
  SkipOtherCodePages();
  const bool ansi = ReadsCodePage1252();
  const std::string ae = "\xC3\xA4", oe = "\xC3\xB6", zhong = "\xE4\xB8\xAD";
  const struct {
    const char* name;
    const char* content;  // null: no file
    std::string src;      // the SRC box as edited; the doc box is not
    std::string saved, savedIn1252;
  } cases[] = {
      {"code page, fits", "C:\\Anlagen\xFC\r\n/src\r\n", "/" + ae,
       "C:\\Anlagen\xFC\r\n/" + ae + "\r\n", "C:\\Anlagen\xFC\r\n/\xE4\r\n"},
      {"code page, does not fit", "C:\\Anlagen\xFC\r\n/src\r\n", "/" + zhong,
       "C:\\Anlagen\xFC\r\n/" + zhong + "\r\n", "C:\\Anlagen\xC3\xBC\r\n/" + zhong + "\r\n"},
      {"UTF-8 stays UTF-8", "/\xC3\xA4\r\n/src\r\n", "/" + oe, "/" + ae + "\r\n/" + oe + "\r\n",
       "/" + ae + "\r\n/" + oe + "\r\n"},
      {"ASCII, fits", "/doc\r\n/src\r\n", "/" + oe, "/doc\r\n/" + oe + "\r\n", "/doc\r\n/\xF6\r\n"},
      {"new file, fits", nullptr, "/" + ae, "\r\n/" + ae + "\r\n", "\r\n/\xE4\r\n"},
      {"new file, does not fit", nullptr, "/" + zhong, "\r\n/" + zhong + "\r\n",
       "\r\n/" + zhong + "\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.content) WriteFile(dir / "settings.ini", c.content);
    const LoadedFolders loaded = LoadFolders(dir.path());
    ASSERT_FALSE(SaveFolders(dir.path(), {loaded.text.doc, c.src}, loaded)) << c.name;
    EXPECT_EQ(ReadFile(dir / "settings.ini"), ansi ? c.savedIn1252 : c.saved) << c.name;
    // What was saved loads back as the texts that were saved.
    const LoadedFolders again = LoadFolders(dir.path());
    EXPECT_EQ(again.text.doc, loaded.text.doc) << c.name;
    EXPECT_EQ(again.text.src, c.src) << c.name;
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
