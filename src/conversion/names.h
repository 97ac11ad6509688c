#pragma once
// Names of pages and SRC files: upper-casing, replacement and path joining.

#include <string>
#include <string_view>

namespace orvenna {

// Returns `name` with every letter turned to upper case by the simple case
// mapping (one character to one character: "ü" gives "Ü", "ß" stays "ß").
// The name is read as UTF-8; bytes that are not part of a valid UTF-8
// sequence are kept as they are.
std::string ToUpperName(std::string_view name);

// Returns `text` with every occurrence of `from` replaced by `to`, scanning
// left to right over non-overlapping occurrences and never rescanning text it
// has put in. Throws std::invalid_argument where `from` is empty.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The folder, the platform's separator and the name. Nothing is normalised,
// except that a folder ending in a separator gets no second one; an empty
// folder gives a path at the root.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace orvenna
