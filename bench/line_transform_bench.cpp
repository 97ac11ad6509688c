// Throughput of the line transforms, in bytes per second of page text.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "line_stream.h"

namespace {

struct NullOut {
  size_t bytes = 0;
  void write(std::string_view text) { bytes += text.size(); }
};

std::string MakeText(size_t lineLength, bool placeholders) {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < (4u << 20)) {
    std::string line;
    while (line.size() < lineLength) {
      line += placeholders && random() % 2 ? "@@&amp;name@@ @@&amp;ref@@ "
                                           : "<td>setpoint &quot;pump&quot;</td> ";
    }
    text += line + "\r\n";
  }
  return text;
}

template <class Writer>
void Transform(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    NullOut out;
    Writer writer(out);
    orvenna::LineSplitter splitter;
    for (size_t at = 0; at < text.size(); at += 256 * 1024) {
      splitter.feed(std::string_view(text).substr(at, 256 * 1024), writer);
    }
    splitter.finish(writer);
    benchmark::DoNotOptimize(out.bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ToSrcShortLines(benchmark::State& state) {
  Transform<orvenna::PageLineWriter<NullOut>>(state, MakeText(40, false));
}
void BM_ToSrcLongLines(benchmark::State& state) {
  Transform<orvenna::PageLineWriter<NullOut>>(state, MakeText(100000, false));
}
void BM_ToSrcPlaceholders(benchmark::State& state) {
  Transform<orvenna::PageLineWriter<NullOut>>(state, MakeText(120, true));
}
void BM_ToHtmShortLines(benchmark::State& state) {
  Transform<orvenna::PrefixStripper<NullOut>>(state, MakeText(40, false));
}

BENCHMARK(BM_ToSrcShortLines);
BENCHMARK(BM_ToSrcLongLines);
BENCHMARK(BM_ToSrcPlaceholders);
BENCHMARK(BM_ToHtmShortLines);

}  // namespace
