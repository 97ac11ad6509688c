// Runs the converter as a build pipeline would, and checks what it prints and
// its exit status.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "converter_process.h"
#include "test_support.h"

namespace orvenna {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using testing::ProcessResult;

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
  EXPECT_EQ(run.out,
            src_ / "PUMP.SRC" + ": general, alarming\n" + src_ / "VALVE.SRC" + ": general\n");
  EXPECT_EQ(run.err, "");

  run = Convert({"-q", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");

  run = Convert({doc_.path(), src_.path()});
  EXPECT_NE(run.out.find(src_ / "VALVE.SRC" + ": general (unchanged)\n"), std::string::npos);
}

TEST_F(CliTest, FailuresGoToStandardErrorWithExitOne) {
  WriteFile(doc_ / "Good_Main.htm", "g");
  ASSERT_EQ(symlink("/proc/self/mem", (doc_ / "Bad_Main.htm").c_str()), 0);

  const ProcessResult run = Convert({doc_.path(), src_.path()});

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, src_ / "GOOD.SRC" + ": general\n");
  EXPECT_EQ(run.err, "orvenna-convert: cannot read page: " + doc_ / "Bad_Main.htm" +
                         ": Input/output error\n");

  const ProcessResult missing = Convert({doc_ / "missing", src_.path()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "orvenna-convert: cannot list folder: " + doc_ / "missing" +
                             ": No such file or directory\n");
}

TEST_F(CliTest, ReverseConversionStopsAtItsFirstFailure) {
  WriteFile(doc_ / "A.src", "$WRFILE \"QVZ_Documentation.htm\" a\r\n");
  ASSERT_EQ(symlink("/proc/self/mem", (doc_ / "B.src").c_str()), 0);

  const ProcessResult run = Convert({"--to-htm", doc_.path()});

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, doc_ / "A.HTM" + "\n");
  EXPECT_NE(run.err.find("cannot read SRC file: " + doc_ / "B.src"), std::string::npos);
  EXPECT_EQ(ReadFile(doc_ / "A.HTM"), "a\r\n");
}

TEST_F(CliTest, CheckExitsZeroWhenUpToDateOneWhenStaleTwoOnError) {
  WriteFile(doc_ / "Pump_Main.htm", "m");
  ProcessResult run = Convert({"--check", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, src_ / "PUMP.SRC" + ": general (missing)\n");

  ASSERT_EQ(Convert({doc_.path(), src_.path()}).status, 0);
  run = Convert({"--check", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");

  WriteFile(doc_ / "Pump_Main.htm", "changed");
  run = Convert({"--check", doc_.path(), src_.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, src_ / "PUMP.SRC" + ": general (would change)\n");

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
