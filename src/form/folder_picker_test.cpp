/*
 * Parameterised tests of FolderFromChosenFile, FolderFromDroppedItem and MarkerPicker. Each path
 * case is written with '/' and run twice: once converted by Native, and once as written. Both runs
 * must give the Native form of the expected folder. The drop cases with drives or network shares
 * run only where the separator is a backslash.
 */
#include "folder_picker.h"

#include <gtest/gtest.h>

#include "env.h"
#include "test_support.h"

namespace orvenna {
namespace {

using testing::Native;

// One chosen-file case: the marker file that picks the picker, the path the user chose, and the
// folder it must give, or empty.
struct PickCase {
  const char* name;
  std::string_view markerFile;
  const char* chosen;  // written with '/'
  const char* folder;  // written with '/'
};

// gtest prints a case through this, so a failure names the case rather than its raw bytes.
void PrintTo(const PickCase& c, std::ostream* os) {
  *os << c.name;
}

class FolderFromChosenFileTest : public ::testing::TestWithParam<PickCase> {};

TEST_P(FolderFromChosenFileTest, GivesTheFolderOfTheMarker) {
  const PickCase& c = GetParam();
  // picker.marker is the separator followed by the upper-case marker name, so the marker only
  // matches after a separator. "QVZ_DOCUMENTATION.HTM" alone gives an empty folder.
  const FolderPicker picker = MarkerPicker("t", c.markerFile);
  EXPECT_EQ(FolderFromChosenFile(Native(c.chosen), picker.marker), Native(c.folder));
  // '/' counts as a separator on every platform.
  EXPECT_EQ(FolderFromChosenFile(c.chosen, picker.marker), Native(c.folder));
}

// "RootOfTheFileSystem" loses the marker together with its leading separator, leaving "".
// "MarkerNamedFolder" loses both case-blind occurrences, leaving "/p". "MarkerFollowedByMore"
// keeps what follows the removed marker: "/p/x.htm".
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

// One drop case: the dropped path, whether it is a folder, and the folder it must give.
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
  // RootLength only counts drives and "\\server\share" as roots where the separator is a
  // backslash, so these cases would give other results elsewhere.
  if (c.windowsOnly && kSeparator != '\\') GTEST_SKIP() << "no drives here";
  EXPECT_EQ(FolderFromDroppedItem(Native(c.dropped), c.isFolder), Native(c.folder));
  // '/' counts as a separator on every platform.
  EXPECT_EQ(FolderFromDroppedItem(c.dropped, c.isFolder), Native(c.folder));
}

// "FileInTheRoot": the root length is 1 and the last separator is at 0, below the root, so the
// path is cut back to "/". "FileInANetworkShare": the root runs to the separator after "share",
// which is also the last one, so the share stays. "BareName" has neither a separator nor a root
// and gives "".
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

// The filter repeats the marker file name as both description and pattern. The marker is prefixed
// with kSeparator, so the expectation holds on every platform.
TEST(MarkerPickerTest, FilterNamesTheMarkerFileAndTheMarkerIsItsUpperCaseName) {
  const FolderPicker picker = MarkerPicker("Title", kDocMarkerFile);
  EXPECT_EQ(picker.title, "Title");
  EXPECT_EQ(picker.filter(),
            "DOC_QVZ_InitialisationLibrary_Main.htm|DOC_QVZ_InitialisationLibrary_Main.htm");
  EXPECT_EQ(picker.marker, std::string(1, kSeparator) + "DOC_QVZ_INITIALISATIONLIBRARY_MAIN.HTM");
}

}  // namespace
}  // namespace orvenna
