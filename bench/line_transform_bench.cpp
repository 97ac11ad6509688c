// Throughput of the line transforms, in bytes per second of page text.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "line_stream.h"
#include "page_checks.h"
#include "page_text.h"

namespace {

// Copies what it is given into a 256 KiB buffer and drops the buffer's
// bytes when it is full, as the converter's output files do (without the
// file writes).
struct BufferOut {
  std::vector<char> buffer = std::vector<char>(256 * 1024);
  size_t used = 0;
  size_t bytes = 0;
  void write(std::string_view text) {
    bytes += text.size();
    while (!text.empty()) {
      if (used == buffer.size()) used = 0;
      const size_t take = std::min(text.size(), buffer.size() - used);
      std::memcpy(buffer.data() + used, text.data(), take);
      used += take;
      text.remove_prefix(take);
    }
  }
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

// Like `gen_data dense`: lines of 0 to 300 words, about one word in five a
// placeholder.
std::string MakeDenseText() {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < (4u << 20)) text += bench::DenseLine(random) + "\r\n";
  return text;
}

template <class Writer>
void Transform(benchmark::State& state, const std::string& text) {
  BufferOut out;
  for (auto _ : state) {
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
  Transform<orvenna::PageLineWriter<BufferOut>>(state, MakeText(40, false));
}
void BM_ToSrcLongLines(benchmark::State& state) {
  Transform<orvenna::PageLineWriter<BufferOut>>(state, MakeText(100000, false));
}
void BM_ToSrcPlaceholders(benchmark::State& state) {
  Transform<orvenna::PageLineWriter<BufferOut>>(state, MakeText(120, true));
}
void BM_ToSrcDense(benchmark::State& state) {
  Transform<orvenna::PageLineWriter<BufferOut>>(state, MakeDenseText());
}
// The dense text on the writer's other paths: the plain one, and the scan
// from '@' to '@' that builds without SSE2 take.
void BM_ToSrcDensePlainPath(benchmark::State& state) {
  Transform<orvenna::PageLineWriter<BufferOut, orvenna::LinePath::kPlain>>(state, MakeDenseText());
}
void BM_ToSrcDenseScanPath(benchmark::State& state) {
  Transform<orvenna::PageLineWriter<BufferOut, orvenna::LinePath::kScan>>(state, MakeDenseText());
}
void BM_ToHtmShortLines(benchmark::State& state) {
  Transform<orvenna::PrefixStripper<BufferOut>>(state, MakeText(40, false));
}

// Collects what it is given.
struct StringOut {
  std::string text;
  void write(std::string_view bytes) { text += bytes; }
};

// The check for mistyped placeholders over the converted dense text, as the
// converter runs it on lines that hold an '@'.
void BM_NearMissDense(benchmark::State& state) {
  StringOut converted;
  {
    orvenna::PageLineWriter<StringOut> writer(converted);
    orvenna::LineSplitter splitter;
    splitter.feed(MakeDenseText(), writer);
    splitter.finish(writer);
  }
  struct Lines {
    orvenna::NearMissFinder finder;
    size_t found = 0;
    void piece(std::string_view bytes) { finder.feed(bytes); }
    void end() { found += finder.endLine() ? 1 : 0; }
  };
  const std::string_view text = converted.text;
  for (auto _ : state) {
    Lines lines;
    orvenna::LineSplitter splitter;
    for (size_t at = 0; at < text.size(); at += 256 * 1024) {
      splitter.feed(text.substr(at, 256 * 1024), lines);
    }
    splitter.finish(lines);
    benchmark::DoNotOptimize(lines.found);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ToSrcShortLines);
BENCHMARK(BM_ToSrcLongLines);
BENCHMARK(BM_ToSrcPlaceholders);
BENCHMARK(BM_ToSrcDense);
BENCHMARK(BM_ToSrcDensePlainPath);
BENCHMARK(BM_ToSrcDenseScanPath);
BENCHMARK(BM_ToHtmShortLines);
BENCHMARK(BM_NearMissDense);

}  // namespace
