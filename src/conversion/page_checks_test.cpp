#include "page_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvenna {
namespace {

TEST(LooksLikeUnitPage, NamesMeantForAUnit) {
  const struct {
    const char* upper;
    bool looks;
  } cases[] = {
      {"PUMP_ALARMS.HTM", true},     {"PUMP-BACNET.HTM", true},
      {"PUMP_HDLOG.HTML", true},     {"ORPHAN_ALARM.HTM", true},
      {"VALVE_MAIN.HTML", true},     {"A_B_MAIN_OLD.HTM", true},
      {"PUMP_HDLOG.HTM.BAK", false}, {"PUMP_ALARM.TXT", false},
      {"MAINTENANCE.HTM", false},    {"DOMAIN_NOTES.HTM", false},
      {"ALARM.HTM", false},          {"INDEX.HTM", false},
      {"PUMP.SRC", false},           {"QVZ_DOCUMENTATION.HTM", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeUnitPage(c.upper), c.looks) << c.upper;
}

// Feeds `text` in pieces of `size` bytes and returns the numbers (from 1) of
// the lines with a near miss; lines end at '\n'. With `skipping`, pieces of
// a line that has shown no '@' yet are skipped rather than fed, as the
// converter does.
std::vector<int> NearMissLines(std::string_view text, size_t size, bool skipping = false) {
  NearMissFinder finder;
  std::vector<int> lines;
  int line = 1;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view content = text.substr(0, end);
    bool sawAt = false;
    while (!content.empty()) {
      const std::string_view piece = content.substr(0, size);
      sawAt = sawAt || piece.find('@') != std::string_view::npos;
      if (skipping && !sawAt) {
        finder.skip(piece);
      } else {
        finder.feed(piece);
      }
      content.remove_prefix(piece.size());
    }
    if (finder.endLine()) lines.push_back(line);
    ++line;
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

TEST(NormalisationTwins, PairsNamesThatDifferOnlyInUnicodeNormalisation) {
  using Pairs = std::vector<std::pair<size_t, size_t>>;
  const struct {
    const char* what;
    std::vector<std::string> names;
    Pairs twins;
  } cases[] = {
      {"composed and decomposed", {"K\u00DCHLUNG.SRC", "PUMP.SRC", "KU\u0308HLUNG.SRC"}, {{0, 2}}},
      {"Hangul syllable and letters", {"\uD55C.SRC", "\u1112\u1161\u11AB.SRC"}, {{0, 1}}},
      {"a sign that is a letter", {"KESSEL.SRC", "\u212AESSEL.SRC"}, {{0, 1}}},
      {"marks in another order", {"A\u0307\u0323.SRC", "A\u0323\u0307.SRC"}, {{0, 1}}},
      {"three alike: each later with the first",
       {"\u1E68.SRC", "S\u0323\u0307.SRC", "S\u0307\u0323.SRC"},
       {{0, 1}, {0, 2}}},
      {"in the order of the later names",
       {"\u00DC.SRC", "\u00C5.SRC", "A\u030A.SRC", "U\u0308.SRC"},
       {{1, 2}, {0, 3}}},
      // Not twins: other letters, letter case, compatibility forms, one name
      // twice, names of ASCII only.
      {"other letters", {"K\u00DCHLUNG.SRC", "KUHLUNG.SRC", "K\u00DCHLUNG.SRC"}, {}},
      {"letter case", {"\u00DC.SRC", "u\u0308.SRC"}, {}},
      {"compatibility forms", {"\uFF21.SRC", "A.SRC", "\uFB01.SRC", "fi.SRC"}, {}},
      {"one name twice", {"\u00DC.SRC", "\u00DC.SRC"}, {}},
      {"ASCII", {"PUMP.SRC", "pump.src", "VALVE.SRC"}, {}},
      {"none", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalisationTwins(c.names.size(), [&](size_t i) { return c.names[i]; }), c.twins)
        << c.what;
  }
}

TEST(NearMissFinder, FindsWhatIsLeftOfMistypedPlaceholders) {
  const struct {
    const char* text;  // after the rewrites
    bool found;
  } cases[] = {
      {"@@&amp;name@ one @ short", true},
      {"@&amp;name@@", true},
      {"@@&amp;ref@", true},
      {"x&amp;ref@y", true},
      {"@@&AMP;NAME@@", true},
      {"@@amp;name@@", true},
      {"@@Amp;ref@@", true},
      {"@@&amp;name", true},
      {"@@&amp;names", true},
      {"see @@&amp;name", true},
      {"&amp;x&amp;name@", true},  // the second candidate starts while the first is open
      {"&amp;&amp;ref@", true},
      {"@@@&amp;name", true},
      {"@&name@amp;", false},
      {"@&name@ and @&ref@", false},  // rewritten ones
      {"Fish &amp; chips; @ noon", false},
      {"&amp;nbsp;", false},
      {"@@&amp;other@@", false},
      {"a;b;;c", false},
      {"", false},
  };
  for (const auto& c : cases) {
    for (const bool skipping : {false, true}) {
      for (const size_t size : {1, 2, 3, 7, 100}) {
        EXPECT_EQ(NearMissLines(c.text, size, skipping),
                  c.found ? std::vector<int>{1} : std::vector<int>{})
            << c.text << " in pieces of " << size << (skipping ? ", skipping" : "");
      }
    }
  }
}

TEST(NearMissFinder, FindsANearMissAnywhereInALongLine) {
  // Decoys: ';' after other entities, after a 'p' not ending "amp", and
  // "amp;" followed by something else.
  const std::string filler = "<td>&quot;pump&quot;; map; xMP; &amp;nbsp; @&name@</td> ";
  const std::string longFiller = filler + filler + filler;
  EXPECT_EQ(NearMissLines(longFiller, 1000), std::vector<int>{});
  for (const std::string_view nearMiss : {"x&amp;ref@", "@@AMP;", "@@&amp;name"}) {
    for (size_t at = 0; at <= 40; ++at) {
      const std::string text = longFiller.substr(0, at) + std::string(nearMiss) + longFiller;
      for (const size_t size : {1, 15, 16, 17, 1000}) {
        EXPECT_EQ(NearMissLines(text, size), std::vector<int>{1})
            << nearMiss << " at " << at << " in pieces of " << size;
      }
    }
  }
}

TEST(NearMissFinder, TellsTheLinesApartAndNeverJoinsThem) {
  EXPECT_EQ(NearMissLines("ok\n@@&amp;name@\nok\nx&amp;ref@\n", 3), (std::vector<int>{2, 4}));
  // A candidate at a line's end is decided there, not by the next line.
  EXPECT_EQ(NearMissLines("x&amp;\nname@\n", 1), std::vector<int>{});
  EXPECT_EQ(NearMissLines("@@\namp;\n", 1), std::vector<int>{});
}

}  // namespace
}  // namespace orvenna
