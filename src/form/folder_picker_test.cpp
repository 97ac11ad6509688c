#include "folder_picker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "env.h"
#include "settings_location.h"
#include "test_support.h"

namespace orvenna {
namespace {

using testing::TempDir;
using testing::WriteFile;

// `path` written with '/', as the platform writes it.
std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = kSeparator;
  }
  return path;
}

struct PickCase {
  const char* name;
  std::string_view markerFile;
  const char* chosen;  // written with '/'
  const char* folder;  // written with '/'
};

void PrintTo(const PickCase& c, std::ostream* os) {
  *os << c.name;
}

class FolderFromChosenFileTest : public ::testing::TestWithParam<PickCase> {};

TEST_P(FolderFromChosenFileTest, GivesTheFolderOfTheMarker) {
  const PickCase& c = GetParam();
  const FolderPicker picker = MarkerPicker("t", c.markerFile);
  EXPECT_EQ(FolderFromChosenFile(Native(c.chosen), picker.marker), Native(c.folder));
  // '/' counts as a separator on every platform.
  EXPECT_EQ(FolderFromChosenFile(c.chosen, picker.marker), Native(c.folder));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderFromChosenFileTest,
    ::testing::Values(
        PickCase{"MarkerFound", kDocMarkerFile,
                 "/home/Proj/Doc/DOC_QVZ_InitialisationLibrary_Main.htm", "/home/Proj/Doc"},
        PickCase{"MarkerInAnyCase", kSrcMarkerFile, "/p/Src/qvz_documentation.htm", "/p/Src"},
        PickCase{"RootOfTheFileSystem", kSrcMarkerFile, "/QVZ_DOCUMENTATION.HTM", ""},
        PickCase{"AnotherFile", kSrcMarkerFile, "/p/Src/other.htm", ""},
        PickCase{"TheOtherPickersMarker", kSrcMarkerFile,
                 "/p/Doc/DOC_QVZ_InitialisationLibrary_Main.htm", ""},
        PickCase{"MarkerNamedFolder", kSrcMarkerFile,
                 "/p/QVZ_Documentation.htm/QVZ_DOCUMENTATION.HTM", "/p"},
        PickCase{"MarkerFollowedByMore", kSrcMarkerFile, "/p/QVZ_DOCUMENTATION.HTM/x.htm",
                 "/p/x.htm"},
        PickCase{"NonAsciiFolder", kSrcMarkerFile, "/p/M\xc3\xbcller/QVZ_DOCUMENTATION.HTM",
                 "/p/M\xc3\xbcller"},
        PickCase{"MarkerWithoutSeparator", kSrcMarkerFile, "QVZ_DOCUMENTATION.HTM", ""},
        PickCase{"EmptyName", kSrcMarkerFile, "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

struct DropCase {
  const char* name;
  const char* dropped;  // written with '/'
  bool isFolder;
  const char* folder;  // written with '/'
  bool windowsOnly;    // a drive or a network path, which only Windows has
};

void PrintTo(const DropCase& c, std::ostream* os) {
  *os << c.name;
}

class FolderFromDroppedItemTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(FolderFromDroppedItemTest, GivesTheFolderOrTheFileFolder) {
  const DropCase& c = GetParam();
  if (c.windowsOnly && kSeparator != '\\') GTEST_SKIP() << "no drives here";
  EXPECT_EQ(FolderFromDroppedItem(Native(c.dropped), c.isFolder), Native(c.folder));
  // '/' counts as a separator on every platform.
  EXPECT_EQ(FolderFromDroppedItem(c.dropped, c.isFolder), Native(c.folder));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderFromDroppedItemTest,
    ::testing::Values(
        DropCase{"Folder", "/home/Proj/Doc", true, "/home/Proj/Doc", false},
        DropCase{"FolderWithSeparatorAtTheEnd", "/home/Proj/Doc//", true, "/home/Proj/Doc", false},
        DropCase{"AnyFileGivesItsFolder", "/home/Proj/Doc/notes.txt", false, "/home/Proj/Doc",
                 false},
        DropCase{"MarkerFileGivesItsFolder", "/p/Src/QVZ_DOCUMENTATION.HTM", false, "/p/Src",
                 false},
        DropCase{"FileNamedLikeAFolder", "/p/Doc.d/x", false, "/p/Doc.d", false},
        DropCase{"RootFolder", "/", true, "/", false},
        DropCase{"FileInTheRoot", "/x.htm", false, "/", false},
        DropCase{"NonAsciiFolder", "/p/M\xc3\xbcller/K\xc3\xbchlung_Main.htm", false,
                 "/p/M\xc3\xbcller", false},
        DropCase{"BareName", "x.htm", false, "", false},
        DropCase{"DriveFolder", "C:/", true, "C:/", true},
        DropCase{"FileOnADrive", "C:/x.htm", false, "C:/", true},
        DropCase{"FileInAFolderOnADrive", "d:/docs/x.htm", false, "d:/docs", true},
        DropCase{"NetworkShare", "//server/share/", true, "//server/share", true},
        DropCase{"FileInANetworkShare", "//server/share/x.htm", false, "//server/share", true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(MarkerPickerTest, FilterNamesTheMarkerFileAndTheMarkerIsItsUpperCaseName) {
  const FolderPicker picker = MarkerPicker("Title", kDocMarkerFile);
  EXPECT_EQ(picker.title, "Title");
  EXPECT_EQ(picker.filter(),
            "DOC_QVZ_InitialisationLibrary_Main.htm|DOC_QVZ_InitialisationLibrary_Main.htm");
  EXPECT_EQ(picker.marker, std::string(1, kSeparator) + "DOC_QVZ_INITIALISATIONLIBRARY_MAIN.HTM");
}

// Where "settings.ini" goes: beside the program where a file is there
// already or can be made there, else in the user's folder.
struct LocationCase {
  const char* name;
  const char* beside;  // "file", "link", "dangling link" or ""
  bool programFolderWritable;
  bool besideProgram;
};

void PrintTo(const LocationCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsFolderTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(SettingsFolderTest, ChoosesTheProgramFolderWhereItCan) {
  namespace fs = std::filesystem;
  const LocationCase& c = GetParam();
  TempDir program, user, elsewhere;
  const std::string beside = c.beside;
  if (beside == "file") WriteFile(program / "settings.ini", "a\r\nb\r\n");
  if (beside.ends_with("link")) {
    const std::string target = elsewhere / "settings.ini";
    if (beside == "link") WriteFile(target, "a\r\nb\r\n");
    std::error_code error;
    fs::create_symlink(testing::PathOf(target), testing::PathOf(program / "settings.ini"), error);
    if (error) GTEST_SKIP() << "symbolic links cannot be made here";
  }
  if (!c.programFolderWritable) testing::SetReadOnly(program.path(), true);
  // An administrator writes anywhere: then the read-only rows say nothing.
  std::unique_ptr<TemporaryFile> probe;
  const bool writable = !DefaultEnv().CreateTemporary(program / "probe", probe);
  probe.reset();
  if (writable != c.programFolderWritable) {
    testing::SetReadOnly(program.path(), false);
    GTEST_SKIP() << "permissions do not bind this user";
  }
  const std::string chosen = SettingsFolder(program.path(), user / "orvenna");
  testing::SetReadOnly(program.path(), false);
  EXPECT_EQ(chosen, c.besideProgram ? program.path() : user / "orvenna");
  // The trial file is gone again.
  EXPECT_EQ(testing::ListNames(program.path()).size(), beside.empty() ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFolderTest,
    ::testing::Values(LocationCase{"FirstRunWritableFolder", "", true, true},
                      LocationCase{"FileBesideTheProgram", "file", true, true},
                      LocationCase{"FileBesideAReadOnlyProgram", "file", false, true},
                      LocationCase{"LinkBesideAReadOnlyProgram", "link", false, true},
                      LocationCase{"DanglingLinkBesideAReadOnlyProgram", "dangling link", false,
                                   true},
                      LocationCase{"FirstRunReadOnlyFolder", "", false, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SettingsFolderTest, AProgramFolderThatIsAFileSendsTheSettingsToTheUser) {
  // Holds even for an administrator.
  TempDir base;
  WriteFile(base / "program", "not a folder");
  EXPECT_EQ(SettingsFolder(base / "program", base / "user"), base / "user");
}

}  // namespace
}  // namespace orvenna
