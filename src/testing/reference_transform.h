#pragma once
// The page line rules in their plainest form, on whole strings, for tests to
// compare the streaming transforms with.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "line_stream.h"
#include "names.h"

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

// The name token rewritten, then the ref token in the result. The texts are
// spelled out here, apart from the code under test.
inline std::string RewritePlaceholders(std::string_view line) {
  return ReplaceAll(ReplaceAll(line, "@@&amp;name@@", "@&name@"), "@@&amp;ref@@", "@&ref@");
}

// Every line of `page` as an SRC line: the prefix, the rewritten line, CR LF.
inline std::string ReferenceSrcLines(std::string_view page) {
  std::string out;
  for (const std::string& line : SplitLines(page)) {
    out += "$WRFILE \"QVZ_Documentation.htm\" " + RewritePlaceholders(line) + "\r\n";
  }
  return out;
}

// A byte sink that keeps everything in a string.
struct StringOut {
  std::string text;
  void write(std::string_view bytes) { text.append(bytes); }
};

// Feeds `input` to a line sink in pieces of the given sizes (cycled; none:
// all at once), then ends the stream. Each piece is a copy in memory of
// its own size, so that the address sanitizer sees a read past its end.
template <class Sink>
void FeedInPieces(std::string_view input, const std::vector<size_t>& sizes, Sink& sink) {
  LineSplitter splitter;
  size_t next = 0;
  while (!input.empty()) {
    const size_t want = sizes.empty() ? input.size() : sizes[next++ % sizes.size()];
    const size_t size = std::min(input.size(), std::max<size_t>(1, want));
    const auto piece = std::make_unique_for_overwrite<char[]>(size);
    std::memcpy(piece.get(), input.data(), size);
    splitter.feed(std::string_view(piece.get(), size), sink);
    input.remove_prefix(size);
  }
  splitter.finish(sink);
}

// The four lines that open the general section.
inline std::string GeneralSectionHead() {
  const std::string banner = "; ============================================================";
  return banner + "\r\n;  General description\r\n" + banner + "\r\n;\r\n";
}

}  // namespace orvenna::testing
