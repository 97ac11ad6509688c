// Keeping order in the folders a conversion writes to, seen through whole
// runs: one file for each output name, and generated SRC files that no unit
// gives any more, named or pruned.

#include "src_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "convert.h"
#include "convert_test_fixture.h"
#include "fault_env.h"
#include "forwarding_env.h"
#include "test_support.h"

namespace orvenna {
namespace {

namespace fs = std::filesystem;
using testing::Exists;
using testing::FaultEnv;
using testing::kP;
using testing::ListNames;
using testing::Op;
using testing::PathOf;
using testing::ReadFile;
using testing::WriteFile;
using SrcFolderTest = testing::ConvertTest;

TEST_F(SrcFolderTest, TwoMainPagesOfOneSrcNameWarnAndTheLaterWins) {
  if (!testing::TellsCaseApart(doc_.path())) GTEST_SKIP() << "the folder ignores letter case";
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

TEST_F(SrcFolderTest, TwoSrcFilesOfOnePageNameWarnAndTheLaterWins) {
  if (!testing::TellsCaseApart(doc_.path())) GTEST_SKIP() << "the folder ignores letter case";
  WriteFile(Doc("PUMP.SRC"), kP + "upper\r\n");
  WriteFile(Doc("pump.src"), kP + "lower\r\n");  // later in byte order

  const Report report = ConvertToHtm(doc_.path());

  EXPECT_TRUE(report.ok());
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_EQ(report.warnings[0], Doc("PUMP.SRC") + " and " + Doc("pump.src") +
                                    " both give PUMP.HTM; the later one is used");
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(ReadFile(Doc("PUMP.HTM")), "lower\r\n");
}

// Two main pages whose names differ only in Unicode normalisation give two
// SRC files that look like one: both are written, and the later in byte
// order is named.
TEST_F(SrcFolderTest, MainPagesThatDifferOnlyInNormalisationWarn) {
  const std::string composed = "K\u00FChlung_Main.htm";
  const std::string decomposed = "Ku\u0308hlung_Main.htm";  // sorts first
  Page(composed, "composed");
  Page(decomposed, "decomposed");
  Page("Kuhlung_Main.htm", "another name");
  if (ListNames(doc_.path()).size() != 3) GTEST_SKIP() << "the folder normalises names";

  Report report = ConvertToSrc(doc_.path(), src_.path());

  EXPECT_TRUE(report.ok());
  EXPECT_EQ(report.warnings,
            std::vector<std::string>{"output name differs only in Unicode normalisation from "
                                     "another (KU\u0308HLUNG.SRC, from " +
                                     decomposed + "): " + Doc(composed)});
  EXPECT_NE(ReadFile(Src("K\u00DCHLUNG.SRC")).find(kP + "composed\r\n"), std::string::npos);
  EXPECT_NE(ReadFile(Src("KU\u0308HLUNG.SRC")).find(kP + "decomposed\r\n"), std::string::npos);

  // The same between two SRC files converted back to pages.
  report = ConvertToHtm(src_.path());
  EXPECT_EQ(report.warnings,
            std::vector<std::string>{"output name differs only in Unicode normalisation from "
                                     "another (KU\u0308HLUNG.HTM, from KU\u0308HLUNG.SRC): " +
                                     Src("K\u00DCHLUNG.SRC")});
}

TEST_F(SrcFolderTest, GeneratedSrcFilesWithoutAUnitAreNamedAndPrunedOnRequest) {
  Page("Pump_Main.htm", "m");
  Page("Gone_Main.htm", "g");
  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());
  fs::remove(PathOf(Doc("Gone_Main.htm")));
  WriteFile(Src("HAND.SRC"), "; written by hand\r\n");
  WriteFile(Src("OTHER.TXT"), ReadFile(Src("GONE.SRC")));  // no SRC file by name

  const std::string warning = "no unit for generated SRC file: " + Src("GONE.SRC");
  EXPECT_EQ(CheckSrc(doc_.path(), src_.path()).warnings, std::vector<std::string>{warning});
  EXPECT_EQ(ConvertToSrc(doc_.path(), src_.path()).warnings, std::vector<std::string>{warning});
  EXPECT_TRUE(Exists(Src("GONE.SRC")));

  const Report pruned = ConvertToSrc(doc_.path(), src_.path(), {.prune = true});
  EXPECT_TRUE(pruned.ok());
  EXPECT_TRUE(pruned.warnings.empty());
  ASSERT_EQ(pruned.files.size(), 2u);
  EXPECT_EQ(pruned.files[1].path, Src("GONE.SRC"));
  EXPECT_EQ(pruned.files[1].outcome, Outcome::kRemoved);
  EXPECT_EQ(ListNames(src_.path()),
            (std::vector<std::string>{"HAND.SRC", "OTHER.TXT", "PUMP.SRC"}));
}

// A read-only leftover is kept and fails the run, as a read-only SRC file
// that would change does: a file the user protected is never removed.
TEST_F(SrcFolderTest, PruningKeepsAReadOnlyLeftoverAndSaysSo) {
  Page("Pump_Main.htm", "m");
  Page("Gone_Main.htm", "g");
  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());
  fs::remove(PathOf(Doc("Gone_Main.htm")));
  testing::SetReadOnly(Src("GONE.SRC"), true);

  const Report report = ConvertToSrc(doc_.path(), src_.path(), {.prune = true});
  testing::SetReadOnly(Src("GONE.SRC"), false);

  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(FormatFailure(report.failures[0]),
            "cannot remove SRC file: " + Src("GONE.SRC") + ": the SRC file is read-only");
  EXPECT_EQ(report.failures[0].code, ErrorCode::kAccessDenied);
  EXPECT_TRUE(report.warnings.empty());
  ASSERT_EQ(report.files.size(), 1u);
  EXPECT_EQ(report.files[0].path, Src("PUMP.SRC"));
  EXPECT_EQ(ListNames(src_.path()), (std::vector<std::string>{"GONE.SRC", "PUMP.SRC"}));
}

// Two runs pruning one folder at once: a leftover that the other run removed
// first is removed, not a failure. Any other failure to remove still is one.
TEST_F(SrcFolderTest, ALeftoverRemovedFirstByAnotherRunCountsAsRemoved) {
  // Removes each file just before this run does, as the other run would.
  class OtherRunFirst final : public testing::ForwardingEnv {
   public:
    Failure Remove(const std::string& path) override {
      fs::remove(PathOf(path));
      return base().Remove(path);
    }
  };
  Page("Pump_Main.htm", "m");
  Page("Gone_Main.htm", "g");
  ASSERT_TRUE(ConvertToSrc(doc_.path(), src_.path()).ok());
  fs::remove(PathOf(Doc("Gone_Main.htm")));

  FaultEnv denied;
  denied.failNth(Op::kRemove, 1, ErrorCode::kAccessDenied);
  const Report kept = ConvertToSrc(doc_.path(), src_.path(), {.prune = true, .env = &denied});
  ASSERT_EQ(kept.failures.size(), 1u);
  EXPECT_EQ(kept.failures[0].what, "cannot remove SRC file");
  EXPECT_TRUE(Exists(Src("GONE.SRC")));

  OtherRunFirst env;
  const Report report = ConvertToSrc(doc_.path(), src_.path(), {.prune = true, .env = &env});
  EXPECT_TRUE(report.ok()) << FormatFailure(report.failures.at(0));
  ASSERT_EQ(report.files.size(), 2u);
  EXPECT_EQ(report.files[1].path, Src("GONE.SRC"));
  EXPECT_EQ(report.files[1].outcome, Outcome::kRemoved);
  EXPECT_EQ(ListNames(src_.path()), std::vector<std::string>{"PUMP.SRC"});
}

}  // namespace
}  // namespace orvenna
