#include "report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvenna {
namespace {

TEST(ShownName, QuotesNamesWithControlCharactersAndLeavesOthersAsTheyAre) {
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
