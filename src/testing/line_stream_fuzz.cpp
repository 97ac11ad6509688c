// Fuzz target for the line reader and the page-line writer. For any page
// bytes, cut into any pieces: the SRC lines are the page's lines, each behind
// the prefix with its placeholders rewritten and ending in CR LF, by each
// of the writer's paths alike; and reading them back between
// the section's frame lines gives exactly those rewritten lines.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "feed_in_pieces.h"
#include "line_stream.h"
#include "reference_transform.h"

namespace {

using orvenna::testing::FeedInPieces;
using orvenna::testing::StringOut;

void Check(bool ok) {
  if (!ok) std::abort();
}

// The page's SRC lines as the writer makes them on the path given.
template <orvenna::LinePath kPath>
std::string SrcLines(std::string_view page, const std::vector<size_t>& sizes) {
  StringOut out;
  orvenna::PageLineWriter<StringOut, kPath> writer(out);
  FeedInPieces(page, sizes, writer);
  return out.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte tells how many of the next bytes are piece sizes.
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const size_t sizeCount =
      std::min<size_t>(static_cast<unsigned char>(input[0]) % 8, input.size() - 1);
  std::vector<size_t> sizes;
  // Pieces of 1 to 64 bytes, or with the high bit set 8 to 512, so that
  // long stretches of a line also come whole.
  for (const char c : input.substr(1, sizeCount)) {
    const auto byte = static_cast<unsigned char>(c);
    sizes.push_back((1 + byte % 64) * (byte & 0x80 ? 8 : 1));
  }
  const std::string_view page = input.substr(1 + sizeCount);

  // The section: frame lines, the page's lines, the closing spacer.
  StringOut src;
  const std::string head = orvenna::testing::GeneralSectionHead();
  src.write(head);
  {
    orvenna::PageLineWriter<StringOut> writer(src);
    FeedInPieces(page, sizes, writer);
  }
  src.write(";\r\n");
  const std::string expectedSrc = orvenna::testing::ReferenceSrcLines(page);
  Check(src.text == head + expectedSrc + ";\r\n");
  Check(SrcLines<orvenna::LinePath::kPlain>(page, sizes) == expectedSrc);
  Check(SrcLines<orvenna::LinePath::kScan>(page, sizes) == expectedSrc);

  StringOut back;
  {
    orvenna::PrefixStripper<StringOut> stripper(back);
    if (!sizes.empty()) std::rotate(sizes.begin(), sizes.begin() + 1, sizes.end());
    FeedInPieces(src.text, sizes, stripper);
  }
  std::string expectedBack = head;
  for (const std::string& line : orvenna::testing::SplitLines(page)) {
    expectedBack += orvenna::testing::RewritePlaceholders(line) + "\r\n";
  }
  expectedBack += ";\r\n";
  Check(back.text == expectedBack);
  return 0;
}
