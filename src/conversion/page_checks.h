#pragma once
// Checks for authoring mistakes in documentation pages: names that look like
// a unit's page or like one another, and placeholders left half rewritten.

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvenna {

// True for an upper-case page name that looks meant for a unit: it ends in
// ".HTM" or ".HTML" and holds the word of a section's page ending (MAIN,
// HDLOG, ALARM, BACNET) after a '_' or '-' ("PUMP_ALARMS.HTM",
// "VALVE-MAIN.HTML", "ORPHAN_ALARM.HTM").
bool LooksLikeUnitPage(std::string_view upperName);

// Of the `count` names that `nameAt` gives (from 0), the pairs {earlier,
// later} of indexes whose names differ but read the same once decomposed
// (see DecomposedName): "KÜHLUNG.SRC" with a composed "Ü" and with "U" and
// a combining diaeresis, which look alike wherever they are shown. Each
// later name is paired with the first one it looks like; the pairs come in
// the order of the later names. Only a hash of each name is kept; names
// that are all ASCII are compared as they are.
std::vector<std::pair<size_t, size_t>> NormalisationTwins(
    size_t count, const std::function<std::string(size_t)>& nameAt);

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
  // Passes over the next bytes of the text, known to hold no '@' (and so
  // no near miss of their own), keeping what a near miss after them needs.
  // For a line's first bytes only: a near miss that bytes fed before them
  // began and they would finish is not looked for.
  void skip(std::string_view bytes) {
    if (!found_) keep(bytes);
  }
  // Ends a line: what was seen so far is decided. Returns whether the line
  // held a near miss, and starts the next line.
  bool endLine();

 private:
  // What a piece keeps of the line for the next: the longest near miss,
  // "@@&amp;name", less the byte that the next piece brings.
  static constexpr size_t kKept = 10;
  // Keeps the line's last bytes for a near miss split between pieces.
  void keep(std::string_view bytes) {
    if (bytes.size() < kKept) return keepShort(bytes);
    std::memcpy(kept_.data(), bytes.data() + bytes.size() - kKept, kKept);
    keptLen_ = kKept;
  }
  void keepShort(std::string_view bytes);

  std::array<char, kKept> kept_{};
  size_t keptLen_ = 0;
  bool found_ = false;
};

}  // namespace orvenna
