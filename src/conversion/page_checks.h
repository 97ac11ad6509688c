#pragma once
// Checks for authoring mistakes in documentation pages: names that look like
// a unit's page, and placeholders left half rewritten.

#include <array>
#include <cstddef>
#include <string_view>

namespace orvenna {

// True for an upper-case page name that looks meant for a unit: it ends in
// ".HTM" or ".HTML" and holds MAIN, HDLOG, ALARM or BACNET after a '_' or
// '-' ("PUMP_ALARMS.HTM", "VALVE-MAIN.HTML", "ORPHAN_ALARM.HTM").
bool LooksLikeUnitPage(std::string_view upperName);

// The UTF-8 byte order mark.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Finds, in converted text fed in pieces, what is left of a placeholder
// that was mistyped and so not rewritten: "&amp;name@", "&amp;ref@",
// "@@&amp;name", "@@&amp;ref" or "@@amp;", in any letter case. Correct
// placeholders are rewritten before the text gets here and leave none of
// these behind.
class NearMissFinder {
 public:
  // Looks at the next bytes of the text.
  void feed(std::string_view bytes);
  // Ends a line: what was seen so far is decided. Returns whether the line
  // held a near miss, and starts the next line.
  bool endLine();

 private:
  void decide();

  static constexpr size_t kBefore = 6;  // "@@&amp" before the ';'
  static constexpr size_t kAfter = 5;   // "name@" after it
  std::array<char, kBefore> before_{};  // the last bytes seen, lower case
  size_t beforeLen_ = 0;
  // A ';' after "&amp" waits for the bytes after it.
  bool pending_ = false;
  bool pendingDoubleAt_ = false;  // "@@&amp;" rather than "&amp;"
  std::array<char, kAfter> after_{};
  size_t afterLen_ = 0;
  bool found_ = false;
};

}  // namespace orvenna
