// Runs the converter as a build pipeline would, and checks what it prints and
// its exit status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter_process.h"
#include "env.h"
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

TEST_F(CliTest, FailuresGoToStandardErrorWithExitOne) {
  WriteFile(doc_ / "Good_Main.htm", "g");
  WriteFile(doc_ / "Bad_Main.htm", "b");
  testing::MakeFolder(doc_ / "Bad_Alarm.htm");

  const ProcessResult run = Convert({doc_.path(), src_.path()});

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, src_ / "BAD.SRC" + ": general" + kNl + src_ / "GOOD.SRC" + ": general" + kNl);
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
  EXPECT_EQ(run.out, src_ / "PUMP.SRC" + ": general (would change)" + kNl);

  EXPECT_EQ(Convert({"--check", doc_ / "missing", src_.path()}).status, 2);
}

TEST_F(CliTest, UsageErrorsExitTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {doc_.path()},
      {doc_.path(), src_.path(), "third"},
      {"--to-htm"},
      {"--to-htm", doc_.path(), src_.path()},
      {"--check", "--to-htm", doc_.path()},
      {"--unknown", doc_.path(), src_.path()},
  };
  for (const auto& args : cases) {
    const ProcessResult run = Convert(args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
    EXPECT_NE(run.err, "") << ::testing::PrintToString(args);
  }
  EXPECT_TRUE(testing::ListNames(src_.path()).empty());

  const ProcessResult help = Convert({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--to-htm"), std::string::npos);
  const ProcessResult version = Convert({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("orvenna-convert "), std::string::npos);
}

}  // namespace
}  // namespace orvenna
