#pragma once
// The page line rules in their plainest form, on whole strings, for tests to
// compare the streaming transforms with. Spelled out here, byte by byte,
// apart from the code under test: nothing of the product is included.

#include <string>
#include <string_view>
#include <vector>

namespace orvenna::testing {

// Lines end at CR LF, CR or LF; the last needs no terminator.
inline std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

// `text` with each `from` (not empty) replaced by `to`: left to right, a
// match taken wherever one starts past the last, the inserted bytes never
// looked at again.
inline std::string ReplaceEach(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i, from.size()) == from) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The name token rewritten, then the ref token in the result.
inline std::string RewritePlaceholders(std::string_view line) {
  return ReplaceEach(ReplaceEach(line, "@@&amp;name@@", "@&name@"), "@@&amp;ref@@", "@&ref@");
}

// Every line of `page` as an SRC line: the prefix, the rewritten line, CR LF.
inline std::string ReferenceSrcLines(std::string_view page) {
  std::string out;
  for (const std::string& line : SplitLines(page)) {
    out += "$WRFILE \"QVZ_Documentation.htm\" " + RewritePlaceholders(line) + "\r\n";
  }
  return out;
}

// The four lines that open the general section.
inline std::string GeneralSectionHead() {
  const std::string banner = "; ============================================================";
  return banner + "\r\n;  General description\r\n" + banner + "\r\n;\r\n";
}

}  // namespace orvenna::testing
