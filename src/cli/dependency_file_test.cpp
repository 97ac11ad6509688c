// The dependency file's names, as make and ninja read them back. The forms
// here were checked against real make 4.3 and ninja 1.11 (stamp_test.sh
// drives both over real pages).

#include "dependency_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvenna {
namespace {

// Each case gives a path and either the exact text written for it or, with an empty `written`, the
// byte it is refused at; all cases run without Windows separators.
TEST(DependencyPath, WritesWhatBothToolsReadBackAndRefusesTheRest) {
  struct Case {
    std::string path;
    std::string written;  // empty: refused
    char refused = 0;
  };
  const std::vector<Case> cases = {
      {"docs/Pump_Main.htm", "docs/Pump_Main.htm"},
      {"my docs/Pump A_Main.htm", R"(my\ docs/Pump\ A_Main.htm)"},
      {"docs #1/P_Main.htm", R"(docs\ \#1/P_Main.htm)"},
      {"docs/Valve $1_Main.htm", R"(docs/Valve\ $$1_Main.htm)"},
      {"docs/a:b_Main.htm", R"(docs/a\:b_Main.htm)"},
      {"docs/Kühlung 日本_Main.htm", "docs/Kühlung\\ 日本_Main.htm"},
      {"docs/(x)+{y}!~,@-_Main.htm", "docs/(x)+{y}!~,@-_Main.htm"},
      // A backslash is a name's byte on POSIX: as it is, and doubled with
      // one more before a space, so that the space stays escaped.
      {R"(docs/a\b_Main.htm)", R"(docs/a\b_Main.htm)"},
      {R"(docs/a\ b_Main.htm)", R"(docs/a\\\ b_Main.htm)"},
      {R"(docs/a\\ b_Main.htm)", R"(docs/a\\\\\ b_Main.htm)"},
      {"docs/a[b_Main.htm", "docs/a[b_Main.htm"},
      {"docs/a]b_Main.htm", "docs/a]b_Main.htm"},
      {"Docs (v2)/P(1)_Main.htm", R"(Docs\ (v2)/P(1)_Main.htm)"},
      {"docs/~/P~_Main.htm", "docs/~/P~_Main.htm"},
      // Refused: make would run a recipe, set a variable, read a pattern or
      // an order-only list; ninja ends a name at many of them.
      {";touch${IFS}PWNED;true||X=_Main.htm", "", ';'},
      {"docs/a|b_Main.htm", "", '|'},
      {"docs/a=b_Main.htm", "", '='},
      {"docs/a%b_Main.htm", "", '%'},
      {"docs/a&b_Main.htm", "", '&'},
      {"docs/a'b_Main.htm", "", '\''},
      {"docs/a\"b_Main.htm", "", '"'},
      {"docs/a*b_Main.htm", "", '*'},
      {"docs/a?b_Main.htm", "", '?'},
      {"docs/a`b_Main.htm", "", '`'},
      {"docs/a<b>_Main.htm", "", '<'},
      {"docs/a^b_Main.htm", "", '^'},
      {"docs/a[v2]_Main.htm", "", '['},
      {"docs/P[x]x_Main.htm", "", '['},
      // make reads these as a home folder and as an archive member.
      {"~", "", '~'},
      {"~/P_Main.htm", "", '~'},
      {"~root/P_Main.htm", "", '~'},
      {"Docs (v2)", "", ')'},
      {"lib(member)", "", ')'},
      {"docs/Evil\nFAKE_Main.htm", "", '\n'},
      {"docs/a\tb_Main.htm", "", '\t'},
      {"docs/a\rb_Main.htm", "", '\r'},
      {"docs/a\x1b[31mb_Main.htm", "", '\x1b'},
      {"docs/a\x7f_Main.htm", "", '\x7f'},
      {R"(docs/a\#b_Main.htm)", "", '\\'},
      {R"(docs/a\:b_Main.htm)", "", '\\'},
      {R"(docs/a\$b_Main.htm)", "", '\\'},
      {R"(docs\)", "", '\\'},
      {"docs:", "", ':'},
  };
  for (const Case& c : cases) {
    // The output starts as "x ", so a written case also shows that the path is appended after the
    // existing text and does not replace it.
    std::string out = "x ";
    char refused = 0;
    const bool written = AppendDependencyPath(out, c.path, false, refused);
    // An empty `written` means refusal, so the return value must be false exactly for those cases.
    EXPECT_EQ(written, !c.written.empty()) << c.path;
    if (written) {
      EXPECT_EQ(out, "x " + c.written) << c.path;
    } else {
      // `refused` is compared only for refused paths, since a written path leaves it as it was.
      EXPECT_EQ(refused, c.refused) << c.path;
    }
  }
}

TEST(DependencyPath, WindowsSeparatorsAreWrittenAsSlashes) {
  std::string out;
  char refused = 0;
  // With slash separators each backslash becomes '/' and adds no extra backslashes before the
  // space. The ':' after "C" is escaped rather than refused because it does not end the name.
  ASSERT_TRUE(AppendDependencyPath(out, R"(C:\my docs\a #1\Pump_Main.htm)", true, refused));
  EXPECT_EQ(out, R"(C\:/my\ docs/a\ \#1/Pump_Main.htm)");
}

TEST(DependencyFileText, NamesTheStampTheFolderAndEveryPageOrFailsOnAName) {
  std::string text;
  // A Failure that tests false means success, so ASSERT_FALSE requires the text to be written. The
  // page "B$.htm" shows '$' doubled in both the prerequisite list and its own empty target.
  ASSERT_FALSE(DependencyFileText("out/stamp", "my docs", {"my docs/A_Main.htm", "my docs/B$.htm"},
                                  false, text));
  EXPECT_EQ(text,
            "out/stamp: my\\ docs \\\n"
            "  my\\ docs/A_Main.htm \\\n"
            "  my\\ docs/B$$.htm\n"
            "\n"
            "my\\ docs/A_Main.htm:\n"
            "\n"
            "my\\ docs/B$$.htm:\n");

  // The first page is written and the second fails at ';'. `text` is left partly filled, so only
  // the Failure's fields are checked.
  const Failure page =
      DependencyFileText("stamp", "docs", {"docs/A_Main.htm", "docs/a;b_Main.htm"}, false, text);
  EXPECT_EQ(page.what, "page name cannot be written into a dependency file");
  EXPECT_EQ(page.path, "docs/a;b_Main.htm");
  EXPECT_EQ(page.reason, "make or ninja would not read ';' back as it is");
  const Failure newline = DependencyFileText("stamp", "docs", {"docs/a\nb.htm"}, false, text);
  // A newline is not printable, so ByteName names it by its hex value.
  EXPECT_EQ(newline.reason, "make or ninja would not read byte 0x0A back as it is");
  EXPECT_EQ(DependencyFileText("st|amp", "docs", {}, false, text).what,
            "stamp file name cannot be written into a dependency file");
  EXPECT_EQ(DependencyFileText("stamp", "do=cs", {}, false, text).what,
            "folder name cannot be written into a dependency file");
  // A folder named "~" is refused before any page is read, and the failure reports the folder
  // path.
  const Failure home = DependencyFileText("stamp", "~", {"~/A_Main.htm"}, false, text);
  EXPECT_EQ(home.what, "folder name cannot be written into a dependency file");
  EXPECT_EQ(home.path, "~");
  // Only the folder gets the "/." form, so a stamp name ending in ")" after "(" is refused as an
  // archive member.
  EXPECT_EQ(DependencyFileText("stamp(1)", "docs", {}, false, text).what,
            "stamp file name cannot be written into a dependency file");
}

TEST(DependencyFileText, NamesAFolderThatLooksLikeAnArchiveMemberThroughItsDotEntry) {
  std::string text;
  // The page path does not end with ')', so only the folder needs the "/." entry.
  ASSERT_FALSE(DependencyFileText("stamp", "Docs (v2)", {"Docs (v2)/A_Main.htm"}, false, text));
  EXPECT_EQ(text,
            "stamp: Docs\\ (v2)/. \\\n"
            "  Docs\\ (v2)/A_Main.htm\n"
            "\n"
            "Docs\\ (v2)/A_Main.htm:\n");
  // Without pages the text ends after the folder's line. The "/." is added before backslashes turn
  // into slashes.
  ASSERT_FALSE(DependencyFileText("stamp", R"(C:\Docs (v2))", {}, true, text));
  EXPECT_EQ(text, "stamp: C\\:/Docs\\ (v2)/.\n");
}

}  // namespace
}  // namespace orvenna
