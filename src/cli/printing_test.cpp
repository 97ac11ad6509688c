// The lines orvenna-convert prints, one per kind of news.

#include "printing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvenna {
namespace {

// Each case pairs a result with the exact line expected, covering each outcome. It also covers a
// path holding a newline, which comes out quoted with the newline escaped, so it cannot pass for a
// second file line.
TEST(Describe, GivesOneLinePerFileWithItsSectionsAndWhatBecameOfIt) {
  // Fills a FileResult in field order. The line number and the line-ends flag matter only for
  // kStale, and they default to 0 and false.
  const auto file = [](std::string path, std::vector<std::string_view> sections, Outcome outcome,
                       std::uint64_t line = 0, bool lineEndsOnly = false) {
    return FileResult{std::move(path), std::move(sections), outcome, line, lineEndsOnly};
  };
  const std::vector<std::pair<FileResult, std::string>> cases = {
      {file("s/PUMP.SRC", {"general", "alarming"}, Outcome::kWritten),
       "s/PUMP.SRC: general, alarming"},
      {file("s/PUMP.SRC", {"general"}, Outcome::kUnchanged), "s/PUMP.SRC: general (unchanged)"},
      {file("s/PUMP.SRC", {"general"}, Outcome::kStale, 14),
       "s/PUMP.SRC: general (would change: first difference in line 14)"},
      {file("s/PUMP.SRC", {"general"}, Outcome::kStale, 1, true),
       "s/PUMP.SRC: general (would change: line ends only)"},
      {file("s/GATE.SRC", {"general"}, Outcome::kMissing), "s/GATE.SRC: general (missing)"},
      {file("s/OLD.SRC", {}, Outcome::kRemoved), "s/OLD.SRC (removed: no unit gives it)"},
      {file("s/A.HTM", {}, Outcome::kWritten), "s/A.HTM"},
      {file("s/EVIL\nFAKE.SRC", {"general"}, Outcome::kWritten), R"("s/EVIL\nFAKE.SRC": general)"},
  };
  // `line` is the expected text, the second member of each pair.
  for (const auto& [result, line] : cases) EXPECT_EQ(Describe(result), line);
}

TEST(Describe, FailuresAndWarningsNameTheProgram) {
  // The path holding a tab comes out quoted and escaped, between the failure's what and its
  // detail, all after the program name.
  EXPECT_EQ(FailureLine({ErrorCode::kOther, "cannot open page", "d/a\tb.htm", "broken link"}),
            R"(orvenna-convert: cannot open page: "d/a\tb.htm": broken link)");
  // A warning gets "warning: " after the program name and keeps its text as given, with the path
  // unquoted.
  EXPECT_EQ(WarningLine("page belongs to no unit: d/X_Alarm.htm"),
            "orvenna-convert: warning: page belongs to no unit: d/X_Alarm.htm");
}

}  // namespace
}  // namespace orvenna
