#include "convert.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "mod_kernel.h"
#include "names.h"
#include "test_support.h"

namespace orvenna {
namespace {

using testing::CrLfLines;
using testing::Exists;
using testing::ListNames;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kP(modKernel::strWrFilePrefix);
const std::string kB(kBanner);

// A file that opens as an ordinary file but fails on the first read.
constexpr const char* kUnreadable = "/proc/self/mem";

size_t CountLines(std::string_view text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class ConvertTest : public ::testing::Test {
 protected:
  std::string Doc(std::string_view name) const { return doc_ / name; }
  std::string Src(std::string_view name) const { return src_ / name; }
  void Page(std::string_view name, std::string_view bytes) const { WriteFile(Doc(name), bytes); }

  TempDir doc_;
  TempDir src_;
};

TEST_F(ConvertTest, WritesAllSectionsInFixedOrderWhateverTheCreationOrder) {
  Page("Pump_BACNET.HTM", "bacnet\r\n");
  Page("Pump_ALARM.HTM", "alarm\r\n");
  Page("Pump_HDLOG.HTM", "hdlog\r\n");
  Page("Pump_Main.htm", "<p>@@&amp;name@@</p>\r\nsecond");

  const Report report = ConvertToSrc(doc_.path(), src_.path());

  ASSERT_TRUE(report.ok());
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.files[0].path, Src("PUMP.SRC"));
  EXPECT_EQ(report.files[0].sections,
            (std::vector<std::string_view>{"general", "historic data", "alarming", "BACnet"}));
  EXPECT_EQ(ReadFile(Src("PUMP.SRC")), CrLfLines({kB,
                                                  ";  General description",
                                                  kB,
                                                  ";",  //
                                                  kP + "<p>@&name@</p>",
                                                  kP + "second",
                                                  ";",  //
                                                  kB,
                                                  ";  Include historic data descriprion if enabled",
                                                  kB,
                                                  ";",
                                                  "$if adj_HDLogKB > 0",
                                                  ";",
                                                  kP + "hdlog",
                                                  ";",
                                                  "$endif",
                                                  ";",  //
                                                  kB,
                                                  ";  Include alarming descriprion if enabled",
                                                  kB,
                                                  ";",
                                                  "$if adj_AlmIdx > 0",
                                                  ";",
                                                  kP + "alarm",
                                                  ";",
                                                  "$endif",
                                                  ";",  //
                                                  kB,
                                                  ";  Include BACnet descriprion if enabled",
                                                  kB,
                                                  ";",
                                                  "$if UseBACnet > 0",
                                                  "$if adj_BACnet > 0",
                                                  ";",
                                                  kP + "bacnet",
                                                  ";",
                                                  "$endif",
                                                  "$endif",
                                                  ";"}));
}

TEST_F(ConvertTest, EmptyPagesGiveTheirFrameLinesOnly) {
  const struct {
    std::vector<std::string_view> companions;
    size_t lines;
  } cases[] = {
      {{}, 5},
      {{"_HDLOG.HTM"}, 5 + 9},
      {{"_ALARM.HTM"}, 5 + 9},
      {{"_BACNET.HTM"}, 5 + 11},
      {{"_HDLOG.HTM", "_ALARM.HTM", "_BACNET.HTM"}, 5 + 9 + 9 + 11},
  };
  for (const auto& c : cases) {
    TempDir doc, src;
    WriteFile(doc / "U_Main.htm", "");
    for (auto ending : c.companions) WriteFile(doc / ("U" + std::string(ending)), "");
    ASSERT_TRUE(ConvertToSrc(doc.path(), src.path()).ok());
    EXPECT_EQ(CountLines(ReadFile(src / "U.SRC")), c.lines) << c.companions.size();
  }
}

TEST_F(ConvertTest, FindsUnitsAndCompanionsWhateverTheirLetterCase) {
  Page("Pump_Main.htm", "m");
  Page("pump_alarm.htm", "a");
  Page("Müller_MAIN.HTM", "m");
  Page("mÜller_hdlog.Htm", "h");
  Page("valve_main.HTM", "v");
  Page("Valve_Main.htm.bak", "not a unit");
  Page(".Hidden_Main.htm", "not listed");
  std::filesystem::create_directory(Doc("Folder_Main.htm"));

  const Report report = ConvertToSrc(doc_.path(), src_.path());

  ASSERT_TRUE(report.ok());
  EXPECT_EQ(ListNames(src_.path()),
            (std::vector<std::string>{"MÜLLER.SRC", "PUMP.SRC", "VALVE.SRC"}));
  EXPECT_NE(ReadFile(Src("PUMP.SRC")).find(kP + "a\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(Src("MÜLLER.SRC")).find(kP + "h\r\n"), std::string::npos);
}

TEST_F(ConvertTest, ExactUpperCaseCompanionWinsOverOtherCases) {
  Page("A_Main.htm", "m");
  Page("a_alarm.htm", "lower");
  Page("A_ALARM.HTM", "exact");
  Page("A_Alarm.htm", "mixed");
  Page("B_Main.htm", "m");
  Page("b_hdlog.htm", "lower");
  Page("B_Hdlog.htm", "first in byte order");
  Page("C_Main.htm", "m");
  std::filesystem::create_directory(Doc("C_BACNET.HTM"));  // exact, but no file
  Page("c_bacnet.htm", "the file");

  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());

  EXPECT_NE(ReadFile(Src("A.SRC")).find(kP + "exact\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(Src("B.SRC")).find(kP + "first in byte order\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(Src("C.SRC")).find(kP + "the file\r\n"), std::string::npos);
}

TEST_F(ConvertTest, ManyUnitsWithLongNamesAllFindTheirPages) {
  // Names of 128 bytes, whose upper-case forms have as many: the index's name
  // blocks fill exactly, which is where an off-by-one would show.
  constexpr int kUnits = 700;
  const auto name = [](int i) {
    const std::string number = std::to_string(1000 + i);
    return std::string(128 - number.size() - 9, 'n') + number + "_Main.htm";
  };
  for (int i = 0; i < kUnits; ++i) Page(name(i), "page " + std::to_string(i));
  ASSERT_EQ(name(0).size(), 128u);
  size_t files = 0;
  const Report report = ConvertToSrc(doc_.path(), src_.path(), [&](const FileResult&) { ++files; });
  EXPECT_TRUE(report.ok());
  EXPECT_TRUE(report.files.empty());  // handed to the function instead
  EXPECT_EQ(files, size_t{kUnits});
  for (int i = 0; i < kUnits; ++i) {
    const std::string src = ReplaceAll(ToUpperName(name(i)), "_MAIN.HTM", ".SRC");
    ASSERT_NE(ReadFile(Src(src)).find(kP + "page " + std::to_string(i) + "\r\n"), std::string::npos)
        << src;
  }
}

TEST_F(ConvertTest, TwoMainPagesOfOneSrcNameWarnAndTheLaterWins) {
  Page("PUMP_MAIN.HTM", "upper");
  Page("Pump_Main.htm", "mixed");

  const Report report = ConvertToSrc(doc_.path(), src_.path());

  EXPECT_TRUE(report.ok());
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_NE(report.warnings[0].find(Doc("PUMP_MAIN.HTM")), std::string::npos);
  EXPECT_NE(report.warnings[0].find(Doc("Pump_Main.htm")), std::string::npos);
  EXPECT_EQ(report.files.size(), 1u);
  EXPECT_NE(ReadFile(Src("PUMP.SRC")).find(kP + "mixed\r\n"), std::string::npos);
}

TEST_F(ConvertTest, PassesEveryByteThrough) {
  std::string page;
  for (int c = 0; c < 256; ++c) {
    if (c != '\r' && c != '\n') page += static_cast<char>(c);
  }
  Page("Bytes_Main.htm", page);
  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());
  EXPECT_NE(ReadFile(Src("BYTES.SRC")).find(kP + page + "\r\n"), std::string::npos);
}

TEST_F(ConvertTest, SrcFolderMayBeTheDocumentationFolder) {
  Page("Pump_Main.htm", "m");
  ASSERT_TRUE(ConvertToSrc(doc_.path(), doc_.path()).ok());
  const Report again = ConvertToSrc(doc_.path(), doc_.path());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.files.size(), 1u);
  EXPECT_EQ(ListNames(doc_.path()), (std::vector<std::string>{"PUMP.SRC", "Pump_Main.htm"}));
}

TEST_F(ConvertTest, RunsOnAnEmptyFolder) {
  const Report report = ConvertToSrc(doc_.path(), src_.path());
  EXPECT_TRUE(report.ok());
  EXPECT_TRUE(report.complete);
  EXPECT_TRUE(report.files.empty());
  EXPECT_TRUE(ListNames(src_.path()).empty());
}

TEST_F(ConvertTest, AFolderThatCannotBeListedIsOneFailure) {
  WriteFile(Doc("plain"), "");
  for (const std::string& folder : {Doc("missing"), Doc("plain")}) {
    const Report report = ConvertToSrc(folder, src_.path());
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].what, "cannot list folder");
    EXPECT_EQ(report.failures[0].path, folder);
    EXPECT_FALSE(report.failures[0].reason.empty());
    EXPECT_FALSE(report.complete);
  }
}

TEST_F(ConvertTest, AFailingUnitKeepsItsPreviousSrcFileAndTheOthersAreWritten) {
  Page("Good_Main.htm", "good");
  ASSERT_EQ(symlink(kUnreadable, Doc("Bad_Main.htm").c_str()), 0);
  WriteFile(Src("BAD.SRC"), "previous");

  const Report report = ConvertToSrc(doc_.path(), src_.path());

  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].what, "cannot read page");
  EXPECT_EQ(report.failures[0].path, Doc("Bad_Main.htm"));
  EXPECT_EQ(ReadFile(Src("BAD.SRC")), "previous");
  EXPECT_TRUE(Exists(Src("GOOD.SRC")));
  EXPECT_EQ(ListNames(src_.path()), (std::vector<std::string>{"BAD.SRC", "GOOD.SRC"}));
}

TEST_F(ConvertTest, AnUnreadableCompanionLeavesItsSectionOutAndIsReported) {
  Page("Pump_Main.htm", "m");
  ASSERT_EQ(symlink(kUnreadable, Doc("Pump_HDLOG.HTM").c_str()), 0);
  std::filesystem::create_directory(Doc("Pump_ALARM.HTM"));
  ASSERT_EQ(symlink("nowhere", Doc("Pump_BACNET.HTM").c_str()), 0);

  const Report report = ConvertToSrc(doc_.path(), src_.path());

  ASSERT_EQ(report.failures.size(), 3u);
  EXPECT_EQ(report.failures[0].path, Doc("Pump_HDLOG.HTM"));
  EXPECT_EQ(report.failures[1].path, Doc("Pump_ALARM.HTM"));
  EXPECT_EQ(report.failures[2].path, Doc("Pump_BACNET.HTM"));
  EXPECT_EQ(report.failures[2].reason, "broken link: No such file or directory");
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.files[0].sections, (std::vector<std::string_view>{"general"}));
  EXPECT_EQ(CountLines(ReadFile(Src("PUMP.SRC"))), 6u);
}

TEST_F(ConvertTest, PagesThatDisappearAfterTheListing) {
  Page("A_Main.htm", "a");
  Page("B_Main.htm", "b");
  Page("C_Main.htm", "c");
  Page("C_Hdlog.htm", "h");
  WriteFile(Src("B.SRC"), "previous");

  // Once the first unit is done, the later pages go.
  const Report report = ConvertToSrc(doc_.path(), src_.path(), [&](const FileResult& file) {
    if (file.path != Src("A.SRC")) return;
    std::filesystem::remove(Doc("B_Main.htm"));
    std::filesystem::remove(Doc("C_Hdlog.htm"));
  });

  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].what, "cannot open page");
  EXPECT_EQ(report.failures[0].path, Doc("B_Main.htm"));
  EXPECT_EQ(report.failures[0].reason, "No such file or directory");
  EXPECT_EQ(ReadFile(Src("B.SRC")), "previous");
  EXPECT_EQ(CountLines(ReadFile(Src("C.SRC"))), 6u);  // a missing companion is no failure
}

TEST_F(ConvertTest, TemporaryFilesOfEndedRunsAreRemoved) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string stale = ".orvenna-" + std::to_string(ended) + "-0badf00d.tmp";
  const std::string running = ".orvenna-1-0badf00d.tmp";  // process 1 always runs
  for (const auto& name : {stale, running, std::string(".orvenna-x.tmp"), std::string(".keep")}) {
    WriteFile(Src(name), "");
  }
  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());
  EXPECT_EQ(ListNames(src_.path()), (std::vector<std::string>{".keep", running, ".orvenna-x.tmp"}));
}

TEST_F(ConvertTest, AnSrcFileThatCannotBeReplacedIsReportedAndNothingIsLeftBehind) {
  Page("Pump_Main.htm", "m");
  std::filesystem::create_directory(Src("PUMP.SRC"));
  WriteFile(Src("PUMP.SRC/inside"), "kept");
  WriteFile(Doc("file"), "");

  Report report = ConvertToSrc(doc_.path(), src_.path());
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].what, "cannot replace SRC file");
  EXPECT_EQ(report.failures[0].path, Src("PUMP.SRC"));
  EXPECT_EQ(ReadFile(Src("PUMP.SRC/inside")), "kept");
  EXPECT_EQ(ListNames(src_.path()), (std::vector<std::string>{"PUMP.SRC"}));

  for (const std::string& folder : {Src("missing"), Doc("file")}) {
    report = ConvertToSrc(doc_.path(), folder);
    ASSERT_EQ(report.failures.size(), 1u) << folder;
    EXPECT_EQ(report.failures[0].what, "cannot create SRC file");
    EXPECT_EQ(report.failures[0].path, folder + "/PUMP.SRC");
  }
}

TEST_F(ConvertTest, AnUnchangedSrcFileIsLeftAloneAndAChangedOneKeepsItsPermissions) {
  Page("Pump_Main.htm", "one");
  ASSERT_EQ(ConvertToSrc(doc_.path(), src_.path()).files[0].outcome, Outcome::kWritten);
  ASSERT_EQ(chmod(Src("PUMP.SRC").c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(stat(Src("PUMP.SRC").c_str(), &before), 0);

  const Report same = ConvertToSrc(doc_.path(), src_.path());
  ASSERT_EQ(same.files.size(), 1u);
  EXPECT_EQ(same.files[0].outcome, Outcome::kUnchanged);
  struct stat after {};
  ASSERT_EQ(stat(Src("PUMP.SRC").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  Page("Pump_Main.htm", "two");
  EXPECT_EQ(ConvertToSrc(doc_.path(), src_.path()).files[0].outcome, Outcome::kWritten);
  ASSERT_EQ(stat(Src("PUMP.SRC").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_NE(ReadFile(Src("PUMP.SRC")).find(kP + "two\r\n"), std::string::npos);
}

TEST_F(ConvertTest, CheckWritesNothingAndTellsEachFilesState) {
  Page("Same_Main.htm", "s");
  Page("Changed_Main.htm", "old");
  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());
  Page("Changed_Main.htm", "new");
  Page("New_Main.htm", "n");
  const std::string before = ReadFile(Src("CHANGED.SRC"));

  const Report report = CheckSrc(doc_.path(), src_.path());

  ASSERT_TRUE(report.ok());
  ASSERT_EQ(report.files.size(), 3u);
  EXPECT_EQ(report.files[0].outcome, Outcome::kStale);      // CHANGED.SRC
  EXPECT_EQ(report.files[1].outcome, Outcome::kMissing);    // NEW.SRC
  EXPECT_EQ(report.files[2].outcome, Outcome::kUnchanged);  // SAME.SRC
  EXPECT_EQ(ReadFile(Src("CHANGED.SRC")), before);
  EXPECT_EQ(ListNames(src_.path()), (std::vector<std::string>{"CHANGED.SRC", "SAME.SRC"}));
}

TEST_F(ConvertTest, ReverseConversionStripsThePrefixAtLineStartsOnly) {
  WriteFile(Doc("Pump.src"),
            CrLfLines({";", kP + "kept", "xy" + kP + "whole", kP + kP + "twice"}) + kP + "last");
  const Report report = ConvertToHtm(doc_.path());
  ASSERT_TRUE(report.ok());
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.files[0].path, Doc("PUMP.HTM"));
  EXPECT_EQ(ReadFile(Doc("PUMP.HTM")),
            CrLfLines({";", "kept", "xy" + kP + "whole", kP + "twice", "last"}));
}

TEST_F(ConvertTest, RoundTripGivesThePagesBackWithinTheirFrames) {
  Page("Pump_Main.htm", "a\nb @@&amp;ref@@\r");
  Page("Pump_Alarm.htm", "");
  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());
  ASSERT_TRUE(ConvertToHtm(src_.path()).ok());
  EXPECT_EQ(ReadFile(Src("PUMP.HTM")),
            CrLfLines({kB, ";  General description", kB, ";", "a", "b @&ref@", ";", kB,
                       ";  Include alarming descriprion if enabled", kB, ";", "$if adj_AlmIdx > 0",
                       ";", ";", "$endif", ";"}));
}

TEST_F(ConvertTest, ReverseConversionStopsAtTheFirstFailure) {
  WriteFile(Doc("A.src"), kP + "a\r\n");
  ASSERT_EQ(symlink(kUnreadable, Doc("B.SRC").c_str()), 0);
  WriteFile(Doc("B.HTM"), "previous");
  WriteFile(Doc("C.src"), kP + "c\r\n");

  const Report report = ConvertToHtm(doc_.path());

  EXPECT_FALSE(report.complete);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].what, "cannot read SRC file");
  EXPECT_EQ(report.failures[0].path, Doc("B.SRC"));
  EXPECT_EQ(ReadFile(Doc("A.HTM")), "a\r\n");
  EXPECT_EQ(ReadFile(Doc("B.HTM")), "previous");
  EXPECT_FALSE(Exists(Doc("C.HTM")));
  EXPECT_EQ(ListNames(doc_.path()),
            (std::vector<std::string>{"A.HTM", "A.src", "B.HTM", "B.SRC", "C.src"}));
}

}  // namespace
}  // namespace orvenna
