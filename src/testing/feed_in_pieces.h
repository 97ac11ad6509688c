#pragma once
// Drives the streaming line transforms from tests: page bytes cut into
// pieces of chosen sizes, and a sink that keeps what comes out.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "line_stream.h"

namespace orvenna::testing {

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

}  // namespace orvenna::testing
