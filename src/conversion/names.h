#pragma once
// Names of pages and SRC files: upper-casing, replacement and path joining.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvenna {

// Returns `name` with every letter turned to upper case by the simple case
// mapping (one character to one character: "ü" gives "Ü", "ß" stays "ß").
// The name is read as UTF-8; bytes that are not part of a valid UTF-8
// sequence are kept as they are.
std::string ToUpperName(std::string_view name);

// Returns `name` in its canonical decomposition (Unicode's form D): every
// character fully decomposed by its canonical mappings (Hangul syllables
// into their letters), each run of combining marks in canonical order.
// Names that differ only in Unicode normalisation, as "Kühlung" with a
// composed "ü" and with "u" and a combining diaeresis, give the same bytes.
// Bytes that are not part of a valid UTF-8 sequence are kept as they are.
std::string DecomposedName(std::string_view name);

// Decodes one well-formed UTF-8 sequence at the start of `s`: returns its
// length and stores the code point in `out`, or returns 0 when the bytes
// there are not well-formed UTF-8 (overlong forms, surrogates, values past
// U+10FFFF, a sequence cut short, and an empty `s` included).
size_t DecodeUtf8(std::string_view s, char32_t& out);

// Whether `text` is well-formed UTF-8 throughout (no overlong forms, no
// surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Returns `text` with every occurrence of `from` replaced by `to`, scanning
// left to right over non-overlapping occurrences and never rescanning text it
// has put in. Throws std::invalid_argument where `from` is empty.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The hash by which names are looked up and compared in bulk.
inline std::uint64_t NameHash(std::string_view name) {
  return std::hash<std::string_view>{}(name);
}

// `c` in lower case where it is an ASCII letter; any other byte as it is.
inline char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `a` and `b` are the same once ASCII letters are taken in one case.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

// The folder part of `path`, before its last separator; "." where it has
// none.
std::string FolderOf(std::string_view path);

// The folder, a separator and the name: '/' where the folder is written
// with '/' and no '\\', else the platform's separator. Nothing is
// normalised, except that a folder ending in a separator gets no second one;
// an empty folder gives a path at the root.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace orvenna
