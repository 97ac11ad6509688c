#include "names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

#include "env.h"

namespace orvenna {
namespace {

// Every Unicode simple uppercase mapping, sorted by code point.
constexpr std::pair<char32_t, char32_t> kUpperTable[] = {
#include "upper_table.inc"
};

char32_t UpperCodePoint(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
  const auto* it =
      std::lower_bound(std::begin(kUpperTable), std::end(kUpperTable), c,
                       [](const auto& entry, char32_t key) { return entry.first < key; });
  return (it != std::end(kUpperTable) && it->first == c) ? it->second : c;
}

// One step of a character's canonical decomposition: into `first`, then
// `second` where it is not 0.
struct Decomposition {
  char32_t code;
  char32_t first;
  char32_t second;
};
// Characters from `first` to `last` have the canonical combining class
// `value`; all others have class 0.
struct CombiningClassRange {
  char32_t first;
  char32_t last;
  std::uint8_t value;
};
#include "decomposition_table.inc"

std::uint8_t CombiningClass(char32_t c) {
  const auto* it = std::lower_bound(
      std::begin(kCombiningClasses), std::end(kCombiningClasses), c,
      [](const CombiningClassRange& range, char32_t key) { return range.last < key; });
  return (it != std::end(kCombiningClasses) && it->first <= c) ? it->value : 0;
}

// Hangul syllables decompose by rule into a leading consonant, a vowel and
// an optional trailing consonant.
constexpr char32_t kHangulFirst = 0xAC00;
constexpr char32_t kHangulCount = 11172;
constexpr char32_t kVowels = 21;
constexpr char32_t kTrailings = 28;

// Appends the full canonical decomposition of `c` to `out`.
void Decompose(char32_t c, std::vector<char32_t>& out) {
  if (c >= kHangulFirst && c < kHangulFirst + kHangulCount) {
    const char32_t index = c - kHangulFirst;
    out.push_back(0x1100 + index / (kVowels * kTrailings));
    out.push_back(0x1161 + (index % (kVowels * kTrailings)) / kTrailings);
    if (index % kTrailings != 0) out.push_back(0x11A7 + index % kTrailings);
    return;
  }
  const auto* it =
      std::lower_bound(std::begin(kDecompositions), std::end(kDecompositions), c,
                       [](const Decomposition& entry, char32_t key) { return entry.code < key; });
  if (it == std::end(kDecompositions) || it->code != c) return out.push_back(c);
  Decompose(it->first, out);
  if (it->second != 0) Decompose(it->second, out);
}

constexpr std::string_view kTempStart = ".orvenna-";
constexpr std::string_view kTempEnd = ".tmp";

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

size_t DecodeUtf8(std::string_view s, char32_t& out) {
  if (s.empty()) return 0;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  size_t len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    out = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, c = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, c = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  out = c;
  return len;
}

std::string ToUpperName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    char32_t c = 0;
    const size_t len = DecodeUtf8(name, c);
    if (len == 0) {
      out += name.front();
      name.remove_prefix(1);
      continue;
    }
    AppendUtf8(out, UpperCodePoint(c));
    name.remove_prefix(len);
  }
  return out;
}

std::string DecomposedName(std::string_view name) {
  // Invalid bytes ride along above the last code point, as characters of
  // class 0 that nothing moves past.
  constexpr char32_t kByte = 0x110000;
  std::vector<char32_t> chars;
  chars.reserve(name.size());
  while (!name.empty()) {
    char32_t c = 0;
    const size_t len = DecodeUtf8(name, c);
    if (len == 0) {
      chars.push_back(kByte + static_cast<unsigned char>(name.front()));
      name.remove_prefix(1);
      continue;
    }
    Decompose(c, chars);
    name.remove_prefix(len);
  }
  // Canonical order: each combining mark moves before the marks of a
  // higher class that precede it, never past one of class 0 (a sort of each
  // run of marks that keeps marks of one class in their order).
  for (size_t i = 1; i < chars.size(); ++i) {
    const std::uint8_t value = chars[i] < kByte ? CombiningClass(chars[i]) : 0;
    if (value == 0) continue;
    for (size_t j = i; j > 0; --j) {
      const std::uint8_t before = chars[j - 1] < kByte ? CombiningClass(chars[j - 1]) : 0;
      if (before <= value) break;
      std::swap(chars[j - 1], chars[j]);
    }
  }
  std::string out;
  out.reserve(chars.size());
  for (const char32_t c : chars) {
    if (c >= kByte) {
      out += static_cast<char>(c - kByte);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty pattern would be found at the same place for ever.
  if (from.empty()) throw std::invalid_argument("ReplaceAll: the text to replace is empty");
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, pos)) {
    out.append(text, pos, at - pos);
    out.append(to);
    pos = at + from.size();
  }
  out.append(text, pos);
  return out;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

std::string FolderOf(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return std::string(path.substr(0, i - 1));
  }
  return ".";
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  // A folder written with '/' alone (as "Z:/data/docs" on Windows) is
  // joined with '/' too, so that a path shows one kind of separator, the
  // one the user typed; any other with the platform's own.
  const bool slashesOnly =
      folder.find('/') != std::string_view::npos && folder.find('\\') == std::string_view::npos;
  if (path.empty() || !IsSeparator(path.back())) path += slashesOnly ? '/' : kSeparator;
  path.append(name);
  return path;
}

std::string TemporaryName(unsigned long pid, unsigned unique) {
  char text[48];
  std::snprintf(text, sizeof text, "%lu-%08x", pid, unique);
  return std::string(kTempStart) + text + std::string(kTempEnd);
}

bool IsTemporaryName(std::string_view name) {
  return TemporaryOwner(name) != 0;
}

unsigned long TemporaryOwner(std::string_view name) {
  if (!name.starts_with(kTempStart) || !name.ends_with(kTempEnd)) return 0;
  name.remove_prefix(kTempStart.size());
  unsigned long pid = 0;
  size_t digits = 0;
  while (digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9') {
    pid = pid * 10 + static_cast<unsigned long>(name[digits++] - '0');
  }
  if (digits == 0 || digits >= name.size() || name[digits] != '-') return 0;
  return pid;
}

bool IsValidUtf8(std::string_view text) {
  char32_t c = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t length = DecodeUtf8(text.substr(i), c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace orvenna
