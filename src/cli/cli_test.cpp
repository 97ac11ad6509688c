// Runs the converter as a build pipeline would, and checks what it prints and
// its exit status.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "converter_process.h"
#include "env.h"
#include "names.h"
#include "test_support.h"

namespace orvenna {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using testing::ProcessResult;

// Standard output and error end their lines as the platform's text files do.
const std::string kNl = kSeparator == '\\' ? "\r\n" : "\n";

ProcessResult Convert(const std::vector<std::string>& args) {
  return testing::RunConverter(args);
}

class CliTest : public ::testing::Test {
 protected:
  TempDir doc_;
  TempDir src_;
};

TEST_F(CliTest, ConvertsAndPrintsOneLinePerSrcFile) {
  WriteFile(doc_ / "Pump_Main.htm", "m");
  WriteFile(doc_ / "Pump_Alarm.htm", "a");
  WriteFile(doc_ / "Valve_Main.htm", "v");

  ProcessResult run = Convert({doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, src_ / "PUMP.SRC" + ": general, alarming" + kNl + src_ / "VALVE.SRC" +
                         ": general" + kNl);
  EXPECT_EQ(run.err, "");

  run = Convert({"-q", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");

  run = Convert({doc_.path(), src_.path()});
  EXPECT_NE(run.out.find(src_ / "VALVE.SRC" + ": general (unchanged)" + kNl), std::string::npos);
}

TEST_F(CliTest, FolderNamesPassAsTheyAreTyped) {
  // Outside ASCII, and starting with '/' as an absolute POSIX path does,
  // which must not be taken for an option.
  const std::string doc = doc_ / "Dökumente 日本";
  testing::MakeFolder(doc);
  WriteFile(JoinPath(doc, "Kühlung_Main.htm"), "k");
  const ProcessResult run = Convert({"-q", doc, src_.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(testing::ListNames(src_.path()), std::vector<std::string>{"KÜHLUNG.SRC"});

  const ProcessResult slash = Convert({"/no-such-folder", src_.path()});
  EXPECT_EQ(slash.status, 1);
  EXPECT_EQ(slash.err.rfind("orvenna-convert: cannot list folder: /no-such-folder: ", 0), 0u)
      << slash.err;
}

// A path is printed with the separator its folder was given with: '/'
// throughout for a folder typed with '/' (as "Z:/data/docs" on Windows),
// the platform's own for any other, never the two mixed.
TEST_F(CliTest, PathsKeepTheSeparatorTheFolderWasGivenWith) {
  WriteFile(doc_ / "Pump_Main.htm", "m");
  const auto with = [](std::string path, char separator) {
    for (char& c : path) {
      if (c == '/' || c == '\\') c = separator;
    }
    return path;
  };
  for (const char separator : {'/', kSeparator}) {
    const std::string src = with(src_.path(), separator);
    const ProcessResult run = Convert({with(doc_.path(), separator), src});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(src + separator + "PUMP.SRC: general")) << run.out;
  }
}

TEST_F(CliTest, FailuresGoToStandardErrorWithExitOne) {
  WriteFile(doc_ / "Good_Main.htm", "g");
  WriteFile(doc_ / "Bad_Main.htm", "b");
  testing::MakeFolder(doc_ / "Bad_Alarm.htm");

  const ProcessResult run = Convert({doc_.path(), src_.path()});

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, src_ / "GOOD.SRC" + ": general" + kNl);
  EXPECT_FALSE(testing::Exists(src_ / "BAD.SRC"));  // a unit with a page it cannot read fails
  const std::string head = "orvenna-convert: cannot open page: " + doc_ / "Bad_Alarm.htm" + ": ";
  EXPECT_EQ(run.err.rfind(head, 0), 0u) << run.err;
  EXPECT_GT(run.err.size(), head.size() + kNl.size());
  EXPECT_TRUE(run.err.ends_with(kNl));

  const ProcessResult missing = Convert({doc_ / "missing", src_.path()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.rfind("orvenna-convert: cannot list folder: " + doc_ / "missing" + ": ", 0),
            0u);
}

TEST_F(CliTest, ReverseConversionStopsAtItsFirstFailure) {
  WriteFile(doc_ / "A.src", "$WRFILE \"QVZ_Documentation.htm\" a\r\n");
  WriteFile(doc_ / "B.src", "b");
  testing::MakeFolder(doc_ / "B.HTM");  // in the way of the page
  WriteFile(doc_ / "C.src", "c");

  const ProcessResult run = Convert({"--to-htm", doc_.path()});

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, doc_ / "A.HTM" + kNl);
  EXPECT_NE(run.err.find("cannot replace page: " + doc_ / "B.HTM"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(doc_ / "A.HTM"), "a\r\n");
  EXPECT_FALSE(testing::Exists(doc_ / "C.HTM"));
}

TEST_F(CliTest, CheckExitsZeroWhenUpToDateOneWhenStaleTwoOnError) {
  WriteFile(doc_ / "Pump_Main.htm", "m");
  ProcessResult run = Convert({"--check", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, src_ / "PUMP.SRC" + ": general (missing)" + kNl);

  ASSERT_EQ(Convert({doc_.path(), src_.path()}).status, 0);
  run = Convert({"--check", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");

  WriteFile(doc_ / "Pump_Main.htm", "changed");
  run = Convert({"--check", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            src_ / "PUMP.SRC" + ": general (would change: first difference in line 5)" + kNl);

  // A checkout that turned the line ends to LF.
  ASSERT_EQ(Convert({"-q", doc_.path(), src_.path()}).status, 0);
  std::string lf = ReadFile(src_ / "PUMP.SRC");
  std::erase(lf, '\r');
  WriteFile(src_ / "PUMP.SRC", lf);
  run = Convert({"--check", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, src_ / "PUMP.SRC" + ": general (would change: line ends only)" + kNl);

  // Wrong folders prevent the check.
  EXPECT_EQ(Convert({"--check", doc_ / "missing", src_.path()}).status, 2);
  EXPECT_EQ(Convert({"--check", doc_.path(), src_ / "missing"}).status, 2);
  EXPECT_EQ(Convert({"--check", src_.path(), src_.path()}).status, 2);  // no main pages
}

TEST_F(CliTest, WrongFoldersAreOneFailureAndCreateNothing) {
  WriteFile(doc_ / "Pump_Main.htm", "m");
  const ProcessResult missing = Convert({doc_.path(), src_ / "missing"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(
      missing.err.rfind("orvenna-convert: cannot use SRC folder: " + src_ / "missing" + ": ", 0),
      0u)
      << missing.err;
  EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1);
  EXPECT_FALSE(testing::Exists(src_ / "missing"));

  const ProcessResult swapped = Convert({src_.path(), doc_.path()});
  EXPECT_EQ(swapped.status, 1);
  EXPECT_EQ(swapped.err,
            "orvenna-convert: no main pages (*_Main.htm) in folder: " + src_.path() + kNl);
  EXPECT_EQ(testing::ListNames(doc_.path()), std::vector<std::string>{"Pump_Main.htm"});

  // A folder typed with a separator at its end gets no second one.
  const ProcessResult trailing = Convert({doc_.path(), src_.path() + "/"});
  EXPECT_EQ(trailing.status, 0);
  EXPECT_EQ(trailing.out, src_.path() + "/PUMP.SRC: general" + kNl);
}

TEST_F(CliTest, WarningsNameTheMistakeAndStrictMakesThemFailures) {
  WriteFile(doc_ / "Pump_Main.htm", "m");
  WriteFile(doc_ / "Pump_Alarms.htm", "a");
  const std::string warning =
      "orvenna-convert: warning: page belongs to no unit: " + doc_ / "Pump_Alarms.htm" + kNl;

  ProcessResult run = Convert({"-q", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, warning);
  run = Convert({"-q", "--strict", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, warning);
  run = Convert({"--check", "--strict", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, warning);
}

TEST_F(CliTest, PruneRemovesGeneratedSrcFilesWithoutAUnit) {
  WriteFile(doc_ / "Pump_Main.htm", "m");
  WriteFile(doc_ / "Old_Main.htm", "o");
  ASSERT_EQ(Convert({"-q", doc_.path(), src_.path()}).status, 0);
  std::filesystem::remove(testing::PathOf(doc_ / "Old_Main.htm"));

  ProcessResult run = Convert({"-q", doc_.path(), src_.path()});
  EXPECT_EQ(run.err,
            "orvenna-convert: warning: no unit for generated SRC file: " + src_ / "OLD.SRC" + kNl);
  run = Convert({"--prune", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, src_ / "PUMP.SRC" + ": general (unchanged)" + kNl + src_ / "OLD.SRC" +
                         " (removed: no unit gives it)" + kNl);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(testing::ListNames(src_.path()), std::vector<std::string>{"PUMP.SRC"});
}

// A read-only leftover is kept and reported with exit 1 on every platform,
// the way a read-only SRC file that would change is.
TEST_F(CliTest, PruneKeepsAReadOnlyLeftover) {
  WriteFile(doc_ / "Pump_Main.htm", "m");
  WriteFile(doc_ / "Old_Main.htm", "o");
  WriteFile(doc_ / "Keep_Main.htm", "k");
  ASSERT_EQ(Convert({"-q", doc_.path(), src_.path()}).status, 0);
  std::filesystem::remove(testing::PathOf(doc_ / "Old_Main.htm"));
  testing::SetReadOnly(src_ / "OLD.SRC", true);
  WriteFile(doc_ / "Keep_Main.htm", "changed");
  testing::SetReadOnly(src_ / "KEEP.SRC", true);

  const ProcessResult run = Convert({"-q", "--prune", doc_.path(), src_.path()});
  testing::SetReadOnly(src_ / "OLD.SRC", false);
  testing::SetReadOnly(src_ / "KEEP.SRC", false);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orvenna-convert: cannot replace SRC file: " + src_ / "KEEP.SRC" +
                         ": the SRC file is read-only" + kNl +
                         "orvenna-convert: cannot remove SRC file: " + src_ / "OLD.SRC" +
                         ": the SRC file is read-only" + kNl);
  EXPECT_EQ(testing::ListNames(src_.path()),
            (std::vector<std::string>{"KEEP.SRC", "OLD.SRC", "PUMP.SRC"}));
}

// Hidden and system files are no units, but a companion page is read by its
// name whatever its attributes (Windows: set by sync tools and Explorer).
TEST_F(CliTest, HiddenAndSystemCompanionPagesKeepTheirSections) {
  WriteFile(doc_ / "Pump_Main.htm", "m");
  WriteFile(doc_ / "Pump_HDLOG.HTM", "h");
  WriteFile(doc_ / "Pump_ALARM.HTM", "a");
  WriteFile(doc_ / "Valve_Main.htm", "v");
  if (!testing::SetHiddenAttribute(doc_ / "Pump_HDLOG.HTM", false)) {
    GTEST_SKIP() << "no hidden attribute here";
  }
  ASSERT_TRUE(testing::SetHiddenAttribute(doc_ / "Pump_ALARM.HTM", true));
  ASSERT_TRUE(testing::SetHiddenAttribute(doc_ / "Valve_Main.htm", false));

  const ProcessResult run = Convert({"--strict", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, src_ / "PUMP.SRC" + ": general, historic data, alarming" + kNl);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(testing::ListNames(src_.path()), std::vector<std::string>{"PUMP.SRC"});
}

// A main page that is listed but cannot be read (here a link whose target
// went offline) fails its unit: pruning keeps its SRC file, a check says so
// with exit 1, no stamp is written, and its companions belong to a unit.
TEST_F(CliTest, AMainPageThatCannotBeReadKeepsItsSrcFileAndFailsTheBuild) {
  WriteFile(doc_ / "target.htm", "m");
  WriteFile(doc_ / "Pump_ALARM.HTM", "a");
  std::error_code error;
  std::filesystem::create_symlink(testing::PathOf(doc_ / "target.htm"),
                                  testing::PathOf(doc_ / "Pump_Main.htm"), error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  ASSERT_EQ(Convert({"-q", doc_.path(), src_.path()}).status, 0);
  const std::string converted = ReadFile(src_ / "PUMP.SRC");
  std::filesystem::rename(testing::PathOf(doc_ / "target.htm"),
                          testing::PathOf(doc_ / "offline.htm"));
  const std::string failure =
      "orvenna-convert: cannot open page: " + doc_ / "Pump_Main.htm" + ": broken link" + kNl;

  ProcessResult run = Convert({"--prune", "--stamp", src_ / "stamp", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, failure);
  EXPECT_EQ(ReadFile(src_ / "PUMP.SRC"), converted);
  EXPECT_FALSE(testing::Exists(src_ / "stamp"));

  run = Convert({"--check", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, failure);
}

// Only ordinary files are replaced: an SRC file that is a link to a pipe, a
// stamp that is a pipe, stay what they are.
TEST_F(CliTest, NothingButAnOrdinaryFileIsReplaced) {
  WriteFile(doc_ / "Pump_Main.htm", "m");
  if (!testing::MakeFifo(doc_ / "fifo")) GTEST_SKIP() << "no FIFOs here";
  std::filesystem::create_symlink(testing::PathOf(doc_ / "fifo"),
                                  testing::PathOf(src_ / "PUMP.SRC"));
  ProcessResult run = Convert({"-q", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("orvenna-convert: the SRC file is a link to something that is not a "
                          "regular file: " +
                              src_ / "PUMP.SRC" + ": it leads to ",
                          0),
            0u)
      << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(testing::PathOf(src_ / "PUMP.SRC")));
  EXPECT_TRUE(std::filesystem::is_fifo(testing::PathOf(doc_ / "fifo")));
}

// --stamp names files that are written once the run is over: a folder, a
// device or anything else but an ordinary file, or a page or SRC file of the
// run (by any name), is refused before anything is converted. A stamp that
// the run itself made an SRC file is not written over it.
TEST_F(CliTest, AStampThatCannotBeOneIsRefused) {
  WriteFile(doc_ / "Pump_Main.htm", "m");
  ASSERT_EQ(Convert({"-q", doc_.path(), src_.path()}).status, 0);
  const std::string pump = ReadFile(src_ / "PUMP.SRC");
  WriteFile(doc_ / "Pump_Main.htm", "changed");  // a run would rewrite PUMP.SRC
  TempDir other;
  testing::MakeFolder(other / "folder");
  testing::MakeFolder(other / "dep.d");
  struct Case {
    std::string how, stamp, refused, reason;  // refused: the file named in the failure
  };
  std::vector<Case> cases = {
      {"a folder", other / "folder", other / "folder", "it is a folder"},
      {"a folder as the dependency file", other / "dep", other / "dep.d", "it is a folder"},
      {"a page", doc_ / "Pump_Main.htm", doc_ / "Pump_Main.htm",
       "it is the same file as " + doc_ / "Pump_Main.htm"},
      {"an SRC file", src_ / "PUMP.SRC", src_ / "PUMP.SRC",
       "it is the same file as " + src_ / "PUMP.SRC"},
  };
  std::error_code error;
  std::filesystem::create_hard_link(testing::PathOf(doc_ / "Pump_Main.htm"),
                                    testing::PathOf(other / "hard"), error);
  if (!error) {
    cases.push_back({"a second name of a page", other / "hard", other / "hard",
                     "it is the same file as " + doc_ / "Pump_Main.htm"});
  }
  if (kSeparator == '/') {
    cases.push_back({"a device", "/dev/null", "/dev/null", "it is not an ordinary file"});
    std::filesystem::create_symlink(testing::PathOf(src_ / "PUMP.SRC"),
                                    testing::PathOf(other / "link.d"));
    cases.push_back({"a link to an SRC file as the dependency file", other / "link",
                     other / "link.d", "it is the same file as " + src_ / "PUMP.SRC"});
    if (testing::MakeFifo(other / "fifo")) {
      cases.push_back({"a FIFO", other / "fifo", other / "fifo", "it is not an ordinary file"});
    }
  } else {
    cases.push_back({"a device", "NUL", "NUL", "a name that Windows reserves for a device"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::vector<std::string> before = testing::ListNames(other.path());
    const ProcessResult run = Convert({"-q", "--stamp", c.stamp, doc_.path(), src_.path()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "orvenna-convert: cannot use --stamp: " + c.refused + ": " + c.reason + kNl);
    EXPECT_EQ(ReadFile(src_ / "PUMP.SRC"), pump);
    EXPECT_EQ(ReadFile(doc_ / "Pump_Main.htm"), "changed");
    EXPECT_EQ(testing::ListNames(src_.path()), std::vector<std::string>{"PUMP.SRC"});
    EXPECT_EQ(testing::ListNames(other.path()), before);
  }

  std::filesystem::remove(testing::PathOf(src_ / "PUMP.SRC"));
  const ProcessResult made =
      Convert({"-q", "--stamp", src_ / "PUMP.SRC", doc_.path(), src_.path()});
  EXPECT_EQ(made.status, 1);
  EXPECT_EQ(made.err, "orvenna-convert: cannot replace stamp file: " + src_ / "PUMP.SRC" +
                          ": it is the same file as " + src_ / "PUMP.SRC" + kNl);
  EXPECT_NE(ReadFile(src_ / "PUMP.SRC").find(" changed\r\n"), std::string::npos);
  EXPECT_EQ(testing::ListNames(src_.path()), std::vector<std::string>{"PUMP.SRC"});
}

// A stamp inside the documentation folder (here also the SRC folder) is not
// older than that folder once the run is over, or make and ninja would
// convert on every build.
TEST_F(CliTest, AStampInsideTheDocumentationFolderSettles) {
  WriteFile(doc_ / "Pump_Main.htm", "m");
  for (int run = 0; run < 3; ++run) {
    WriteFile(doc_ / "Pump_Main.htm", "m" + std::to_string(run));
    ASSERT_EQ(Convert({"-q", "--stamp", doc_ / "stamp", doc_.path(), doc_.path()}).status, 0);
    EXPECT_GE(std::filesystem::last_write_time(testing::PathOf(doc_ / "stamp")),
              std::filesystem::last_write_time(testing::PathOf(doc_.path())))
        << run;
  }
}

// No name can forge a line or send codes to a terminal: one with a control
// character is printed quoted, with C escapes, on standard output and error.
TEST_F(CliTest, NamesWithControlCharactersArePrintedQuoted) {
  if (kSeparator == '\\') GTEST_SKIP() << "Windows names hold no control characters";
  WriteFile(doc_ / "Evil\nFAKE_Main.htm", "e");
  WriteFile(doc_ / "Orphan\x1b[2J_ALARM.HTM", "o");
  WriteFile(doc_ / "Plain Kühlung_Main.htm", "p");
  const ProcessResult run = Convert({doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "\"" + src_ / "EVIL\\nFAKE.SRC" + "\": general" + kNl +
                         src_ / "PLAIN KÜHLUNG.SRC" + ": general" + kNl);
  EXPECT_EQ(run.err, "orvenna-convert: warning: page belongs to no unit: \"" +
                         doc_ / "Orphan\\033[2J_ALARM.HTM" + "\"" + kNl);
  EXPECT_TRUE(testing::Exists(src_ / "EVIL\nFAKE.SRC"));  // the name itself is kept
}

// How a name in `folder` is printed quoted: `escapedName` already escaped,
// the folder's backslashes (Windows separators) doubled.
std::string QuotedIn(const std::string& folder, std::string_view escapedName) {
  return "\"" + ReplaceAll(JoinPath(folder, ""), "\\", "\\\\") + std::string(escapedName) + "\"";
}

// Nor can a name send a C1 control or a byte a terminal takes for one, turn
// the text after it around, or hide a space at its end.
TEST_F(CliTest, NamesThatHideWhatTheyHoldArePrintedQuoted) {
  WriteFile(doc_ / "Pump\u202Emth.exe_Main.htm", "p");
  ProcessResult run = Convert({doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, QuotedIn(src_.path(), R"(PUMP\u202EMTH.EXE.SRC)") + ": general" + kNl);
  EXPECT_TRUE(testing::Exists(src_ / "PUMP\u202EMTH.EXE.SRC"));  // the name itself is kept

  run = Convert({doc_ / "d7 ", src_.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(
      run.err.starts_with("orvenna-convert: cannot list folder: " + QuotedIn(doc_.path(), "d7 ")))
      << run.err;

  if (kSeparator == '\\') return;  // Windows names are UTF-16: every one is UTF-8 here
  WriteFile(doc_ /
                "C1\xC2\x9B"
                "2J_Main.htm",
            "c");
  WriteFile(doc_ /
                "Raw\x9B"
                "2J_Main.htm",
            "r");
  run = Convert({doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, QuotedIn(src_.path(), R"(C1\u009B2J.SRC)") + ": general" + kNl +
                         QuotedIn(src_.path(), R"(PUMP\u202EMTH.EXE.SRC)") +
                         ": general (unchanged)" + kNl + QuotedIn(src_.path(), R"(RAW\2332J.SRC)") +
                         ": general" + kNl);
}

TEST_F(CliTest, UsageErrorsExitTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {doc_.path()},
      {"", src_.path()},  // an unset variable in a script
      {doc_.path(), ""},
      {"--to-htm", ""},
      {"--stamp", "", doc_.path(), src_.path()},
      {"--prune", "--check", doc_.path(), src_.path()},
      {doc_.path(), src_.path(), "third"},
      {"--to-htm"},
      {"--to-htm", doc_.path(), src_.path()},
      {"--check", "--to-htm", doc_.path()},
      {"--unknown", doc_.path(), src_.path()},
      {"--jobs", "0", doc_.path(), src_.path()},
      {"-j", "many", doc_.path(), src_.path()},
  };
  for (const auto& args : cases) {
    const ProcessResult run = Convert(args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(run.err.rfind("orvenna-convert: ", 0), 0u) << run.err;
  }
  EXPECT_TRUE(testing::ListNames(src_.path()).empty());

  // A folder named with a leading '-' gets a hint, and works after "--".
  testing::MakeFolder(doc_ / "-docs");
  WriteFile(JoinPath(doc_ / "-docs", "Pump_Main.htm"), "p");
  const ProcessResult relative = testing::RunConverter({"-docs", src_.path()}, {doc_.path()});
  EXPECT_EQ(relative.status, 2);
  EXPECT_NE(relative.err.find("A folder whose name starts with '-' goes after '--'"),
            std::string::npos)
      << relative.err;
  EXPECT_EQ(testing::RunConverter({"-q", "--", "-docs", src_.path()}, {doc_.path()}).status, 0);
  EXPECT_TRUE(testing::Exists(src_ / "PUMP.SRC"));
  std::filesystem::remove(testing::PathOf(src_ / "PUMP.SRC"));

  const ProcessResult help = Convert({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--to-htm"), std::string::npos);
  EXPECT_NE(help.out.find("DOC_FOLDER SRC_FOLDER"), std::string::npos);
  // Plain words, as a manual page reads: options as "-j, --jobs N", none of
  // the option library's notation, the exit statuses once.
  for (const char* plain : {"\n  -h, --help ", "\n  -j, --jobs N ", "\n      --stamp FILE "}) {
    EXPECT_NE(help.out.find(plain), std::string::npos) << plain << " in:\n" << help.out;
  }
  for (const char* notation : {"REQUIRED", "Excludes", ":UINT", "[1 - 64]", "Positionals"}) {
    EXPECT_EQ(help.out.find(notation), std::string::npos) << notation << " in:\n" << help.out;
  }
  EXPECT_EQ(help.out.find("Exit status:"), help.out.rfind("Exit status:")) << help.out;
  // No line but an option's own starts with a dash (an option's line
  // starts at the second or sixth column): the shell's completion and the
  // manual page read such a line as an option.
  for (size_t at = 0; (at = help.out.find('\n', at)) != std::string::npos; ++at) {
    const size_t text = help.out.find_first_not_of(' ', at + 1);
    if (text == std::string::npos || help.out[text] != '-') continue;
    const size_t indent = text - at - 1;
    EXPECT_TRUE(indent == 2 || indent == 6)
        << help.out.substr(at + 1, help.out.find('\n', at + 1) - at - 1);
  }
  const ProcessResult version = Convert({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "orvenna-convert 2.0.0" + kNl);
}

}  // namespace
}  // namespace orvenna
