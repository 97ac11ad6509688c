#include "report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvenna {
namespace {

TEST(ShownName, QuotesNamesThatHoldWhatCannotBeSeenAndLeavesOthersAsTheyAre) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"docs/Pump_Main.htm", "docs/Pump_Main.htm"},
      {"my docs/Kühlung 日本_Main.htm", "my docs/Kühlung 日本_Main.htm"},
      {R"(a "quoted" \ name)", R"(a "quoted" \ name)"},  // printable: as it is
      {"Evil\nFAKE_Main.htm", R"("Evil\nFAKE_Main.htm")"},
      {"a\tb\rc\ad\be\vf\fg", R"("a\tb\rc\ad\be\vf\fg")"},
      {"\x1b[2J_Main.htm", R"("\033[2J_Main.htm")"},
      {"del\x7f"
       "7.htm",
       R"("del\1777.htm")"},
      {std::string("nul\0x", 5), R"("nul\000x")"},
      {"\x01\x1f", R"("\001\037")"},
      {"say \"hi\"\n\\", R"("say \"hi\"\n\\")"},
      // C1 controls, as UTF-8, and bytes that are not UTF-8 at all; the
      // escapes stop where they must, before the digits after them.
      {"a\xC2\x9B"
       "31m.htm",
       R"("a\u009B31m.htm")"},
      {"next\xC2\x85line", R"("next\u0085line")"},
      {"a\x9B"
       "31m.htm",
       R"("a\23331m.htm")"},
      {"K\xFChlung", R"("K\374hlung")"},  // Latin-1, not UTF-8
      {"cut\xC3", R"("cut\303")"},
      {"\xC0\xAF", R"("\300\257")"},          // overlong '/'
      {"\xED\xA0\x80", R"("\355\240\200")"},  // a surrogate
      // Bidirectional formatting and line separators.
      {"Pump\u202Emth.exe", R"("Pump\u202Emth.exe")"},
      {"\u202A\u202B\u202C\u202D", R"("\u202A\u202B\u202C\u202D")"},
      {"\u2066\u2067\u2068\u2069", R"("\u2066\u2067\u2068\u2069")"},
      {"\u200E\u200F\u061C", R"("\u200E\u200F\u061C")"},
      {"one\u2028two\u2029", R"("one\u2028two\u2029")"},
      // Spaces that could not be seen at the ends; inner ones stay as they are.
      {"Z:\\docs\\d7 ", R"("Z:\\docs\\d7 ")"},
      {" d7", R"(" d7")"},
      {"  ", R"("  ")"},
      {"say \"hi\" ", R"("say \"hi\" ")"},
      // Neighbours of the escaped ranges, and other characters, as they are.
      {"a\xC2\xA0"
       "b\u00FF",
       "a\xC2\xA0"
       "b\u00FF"},
      {"\u2027\u202F\u2065\u206A\u200D\u200B", "\u2027\u202F\u2065\u206A\u200D\u200B"},
      {"\u05D0\u05D1 \u0627\U0001F600.htm", "\u05D0\u05D1 \u0627\U0001F600.htm"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(ShownName(name), shown) << name;
}

TEST(FormatFailure, ShowsThePathAsShownName) {
  EXPECT_EQ(FormatFailure({ErrorCode::kOther, "cannot open page", "d/x.htm", "No such file"}),
            "cannot open page: d/x.htm: No such file");
  EXPECT_EQ(FormatFailure({ErrorCode::kOther, "cannot open page", "d/a\nb.htm", {}}),
            R"(cannot open page: "d/a\nb.htm")");
}

}  // namespace
}  // namespace orvenna
