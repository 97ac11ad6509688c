#include "report.h"

#include "names.h"

namespace orvenna {

namespace {

// Characters that change how a terminal or a window shows what follows them
// without being seen: C1 controls (U+009B starts a terminal's control
// sequence as ESC [ does), the line and paragraph separators, and the marks,
// embeddings, overrides and isolates of bidirectional text (U+202E shows
// "Pump\u202Emth.exe" as "Pumpexe.htm").
bool IsHiddenFormat(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// A byte as a backslash and three octal digits: unlike a hex escape, it
// cannot run on into the digits after it.
void AppendOctal(std::string& out, unsigned char byte) {
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

// A code point as "\u" and four hex digits, as C and C++ read it.
void AppendCodePoint(std::string& out, char32_t c) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
}

// Appends `c`, whose bytes in the name are `bytes`, as it is shown between
// quotes; returns whether it needs them.
bool AppendShown(std::string& out, char32_t c, std::string_view bytes) {
  if (c >= '\a' && c <= '\r') {
    out += '\\';
    out += "abtnvfr"[c - '\a'];
    return true;
  }
  if (c < 0x20 || c == 0x7F) {
    AppendOctal(out, static_cast<unsigned char>(c));
    return true;
  }
  if (IsHiddenFormat(c)) {
    AppendCodePoint(out, c);
    return true;
  }
  if (c == '"' || c == '\\') out += '\\';
  out.append(bytes);
  return false;
}

}  // namespace

std::string ShownName(std::string_view name) {
  // Spaces at either end would not be seen: they are shown inside quotes.
  bool quoted = name.starts_with(' ') || name.ends_with(' ');
  std::string shown = "\"";
  for (size_t at = 0; at < name.size();) {
    char32_t c = 0;
    const size_t length = DecodeUtf8(name.substr(at), c);
    if (length == 0) {
      // A byte that is not part of well-formed UTF-8.
      AppendOctal(shown, static_cast<unsigned char>(name[at]));
      quoted = true;
      ++at;
      continue;
    }
    quoted |= AppendShown(shown, c, name.substr(at, length));
    at += length;
  }
  if (!quoted) return std::string(name);
  shown += '"';
  return shown;
}

std::string FormatFailure(const Failure& failure) {
  std::string text = failure.what + ": " + ShownName(failure.path);
  if (!failure.reason.empty()) text += ": " + failure.reason;
  return text;
}

}  // namespace orvenna
