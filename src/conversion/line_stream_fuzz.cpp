// Fuzz target for the line reader and the page-line writer. For any page
// bytes, cut into any pieces: the SRC lines are the page's lines, each behind
// the prefix with its placeholders rewritten and ending in CR LF; and reading
// them back between the section's frame lines gives exactly those rewritten
// lines.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "line_stream.h"
#include "reference_transform.h"

namespace {

struct StringOut {
  std::string text;
  void write(std::string_view bytes) { text.append(bytes); }
};

// Feeds `input` to `sink` in pieces whose sizes come from `sizes`, cycled.
template <class Sink>
void Feed(std::string_view input, std::string_view sizes, Sink& sink) {
  orvenna::LineSplitter splitter;
  size_t next = 0;
  while (!input.empty()) {
    size_t size = input.size();
    if (!sizes.empty()) size = 1 + static_cast<unsigned char>(sizes[next++ % sizes.size()]) % 64;
    if (size > input.size()) size = input.size();
    splitter.feed(input.substr(0, size), sink);
    input.remove_prefix(size);
  }
  splitter.finish(sink);
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte tells how many of the next bytes are piece sizes.
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const size_t sizeCount =
      std::min<size_t>(static_cast<unsigned char>(input[0]) % 8, input.size() - 1);
  const std::string_view sizes = input.substr(1, sizeCount);
  const std::string_view page = input.substr(1 + sizeCount);

  // The section: frame lines, the page's lines, the closing spacer.
  StringOut src;
  const std::string head = std::string(orvenna::kBanner) + "\r\n;  General description\r\n" +
                           std::string(orvenna::kBanner) + "\r\n;\r\n";
  src.write(head);
  {
    orvenna::PageLineWriter<StringOut> writer(src);
    Feed(page, sizes, writer);
  }
  src.write(";\r\n");
  const std::string expectedSrc = orvenna::testing::ReferenceSrcLines(page);
  Check(src.text == head + expectedSrc + ";\r\n");

  StringOut back;
  {
    orvenna::PrefixStripper<StringOut> stripper(back);
    Feed(src.text, sizes.empty() ? sizes : sizes.substr(1), stripper);
  }
  std::string expectedBack = head;
  for (const std::string& line : orvenna::testing::SplitLines(page)) {
    expectedBack += orvenna::testing::RewritePlaceholders(line) + "\r\n";
  }
  expectedBack += ";\r\n";
  Check(back.text == expectedBack);
  return 0;
}
