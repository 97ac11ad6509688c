#include "names.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "env.h"

namespace orvenna {
namespace {

TEST(ToUpperName, MapsEveryLetterOneToOne) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"Pump_Main.htm", "PUMP_MAIN.HTM"},
      {"Müller_Main.htm", "MÜLLER_MAIN.HTM"},
      {"straße", "STRAßE"},                        // no one-letter upper case: unchanged
      {"ǆ", "Ǆ"},                                  // simple mapping, not title case
      {"σίγμα", "ΣΊΓΜΑ"},                          // Greek with accent
      {"ѐ𐐨", "Ѐ𐐀"},                                // two- and four-byte letters
      {"ı", "I"},                                  // dotless i, as Unicode maps it
      {"ȿ", "Ȿ"},                                  // two bytes become three
      {"ɐ", "Ɐ"},                                  // likewise
      {"ſ", "S"},                                  // two bytes become one
      {"ꞔ", "Ꞔ"},                              // three bytes stay three
      {"\xff\xfe_main.htm", "\xff\xfe_MAIN.HTM"},  // not UTF-8: kept
      {"a\xc3", "A\xc3"},                          // truncated sequence at the end
      {"\xc0\xafx", "\xc0\xafX"},                  // overlong form: kept byte by byte
      {"\xed\xa0\x80y", "\xed\xa0\x80Y"},          // encoded surrogate: kept
      {std::string_view("a\0b", 3), std::string_view("A\0B", 3)},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToUpperName(c.in), c.out) << c.in;
}

TEST(DecomposedName, DecomposesFullyAndPutsMarksInCanonicalOrder) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"K\u00FChlung", "Ku\u0308hlung"},          // composed
      {"Ku\u0308hlung", "Ku\u0308hlung"},         // already decomposed
      {"K\u00DCHLUNG.SRC", "KU\u0308HLUNG.SRC"},  // capitals too
      {"\u01D5", "U\u0308\u0304"},                // two steps: Ǖ is Ü and a macron
      {"\u1E69", "s\u0323\u0307"},                // marks of two classes, in order
      {"\u212A", "K"},                            // Kelvin sign: one character to one
      {"\u212B", "A\u030A"},                      // Angstrom sign: to Å, then on
      {"\u037E", ";"},                            // Greek question mark
      {"\uD55C", "\u1112\u1161\u11AB"},           // Hangul with a trailing consonant
      {"\uAC00", "\u1100\u1161"},                 // and without
      {"\uD7A3", "\u1112\u1175\u11C2"},           // the last syllable
      // Canonical order: a mark moves before marks of a higher class, never
      // past a character of class 0 or another mark of its own class.
      {"a\u0307\u0323", "a\u0323\u0307"},
      {"a\u0323\u0307", "a\u0323\u0307"},
      {"a\u0301\u0300", "a\u0301\u0300"},
      {"a\u0307b\u0323", "a\u0307b\u0323"},
      {"\u0307\u0323", "\u0323\u0307"},  // marks at the start
      // Compatibility forms are other names: kept.
      {"\uFB01le", "\uFB01le"},
      {"\uFF21", "\uFF21"},
      // Bytes that are not UTF-8 stay, and no mark moves past one.
      {"K\xFChlung", "K\xFChlung"},
      {"x\u0307\xFF\u0323", "x\u0307\xFF\u0323"},
      {"a\xC3", "a\xC3"},
      {"Pump_Main.htm", "Pump_Main.htm"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecomposedName(c.in), c.out) << c.in;
}

TEST(ReplaceAll, ReplacesLeftToRightWithoutRescanning) {
  const struct {
    std::string_view text, from, to, out;
  } cases[] = {
      {"A_MAIN.HTM", "_MAIN.HTM", ".SRC", "A.SRC"},
      {"A_MAIN.HTM_MAIN.HTM", "_MAIN.HTM", ".SRC", "A.SRC.SRC"},
      {"aaa", "aa", "b", "ba"},            // non-overlapping, from the left
      {"abab", "ab", "abab", "abababab"},  // inserted text not rescanned
      {"none", "x", "y", "none"},
      {"", "x", "y", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.out) << c.text;
  // An empty pattern is refused in every build, not only where asserts run.
  EXPECT_THROW(ReplaceAll("abc", "", "x"), std::invalid_argument);
}

// Joined once, with the separator the folder is written with where that is
// '/' alone (the user's spelling, kept whole), else the platform's.
TEST(JoinPath, JoinsWithTheSeparatorOnceAndNormalisesNothingElse) {
  const std::string sep(1, kSeparator);
  EXPECT_EQ(JoinPath("docs", "A_Main.htm"), "docs" + sep + "A_Main.htm");
  EXPECT_EQ(JoinPath("", "A.SRC"), sep + "A.SRC");
  EXPECT_EQ(JoinPath("docs/", "A"), "docs/A");  // '/' is a separator everywhere
  EXPECT_EQ(JoinPath("docs" + sep, "A"), "docs" + sep + "A");
  EXPECT_EQ(JoinPath("a//b", "A"), "a//b/A");
  EXPECT_EQ(JoinPath("Z:/data/docs", "PUMP.SRC"), "Z:/data/docs/PUMP.SRC");
  EXPECT_EQ(JoinPath(" x ", "A"), " x " + sep + "A");
  if (kSeparator == '\\') {
    EXPECT_EQ(JoinPath("Z:\\data\\docs", "PUMP.SRC"), "Z:\\data\\docs\\PUMP.SRC");
    EXPECT_EQ(JoinPath("Z:\\data/docs", "PUMP.SRC"), "Z:\\data/docs\\PUMP.SRC");  // mixed already
  }
}

TEST(TemporaryName, IsHiddenAndTellsItsOwner) {
  const std::string name = TemporaryName(4321, 0xabcdef01u);
  EXPECT_EQ(name, ".orvenna-4321-abcdef01.tmp");
  EXPECT_TRUE(IsTemporaryName(name));
  EXPECT_EQ(TemporaryOwner(name), 4321u);
  for (std::string_view other : {".orvenna-.tmp", ".orvenna-12.tmp", ".orvenna-x-1.tmp",
                                 "orvenna-12-1.tmp", ".orvenna-12-1.tm"}) {
    EXPECT_EQ(TemporaryOwner(other), 0u) << other;
  }
}

}  // namespace
}  // namespace orvenna
