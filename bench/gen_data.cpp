// Writes benchmark data sets of documentation pages (never committed).
//
//   gen_data large FOLDER UNITS TOTAL_MB   UNITS units whose pages total TOTAL_MB
//   gen_data small FOLDER UNITS            UNITS units of about 2 KB each with a
//                                          random set of companions in mixed case
//   gen_data oneline FOLDER MB             one page: a single line of MB MiB, no terminator
//   gen_data emptylines FOLDER MB          one page: MB MiB of empty lines (CR LF)
//   gen_data dense FOLDER UNITS MB         UNITS main pages of MB MiB each, lines of 0 to
//                                          300 words, about one word in five a placeholder

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "page_text.h"

namespace {

// Writes lines made by `makeLine`, each with CR LF, until the page holds at
// least `bytes` bytes.
template <class MakeLine>
void WritePage(const std::string& path, size_t bytes, std::mt19937& random, MakeLine makeLine) {
  std::ofstream out(path, std::ios::binary);
  size_t written = 0;
  while (written < bytes) {
    const std::string line = makeLine(random) + "\r\n";
    out << line;
    written += line.size();
  }
}

std::string Cased(std::string name, std::mt19937& random) {
  for (char& c : name) {
    if (random() % 2) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: gen_data large|small|dense|oneline|emptylines FOLDER N [MB]\n");
    return 2;
  }
  const std::string kind = argv[1];
  const std::string folder = argv[2];
  const size_t n = std::strtoull(argv[3], nullptr, 10);
  std::mt19937 random(42);
  if (kind == "large" && argc == 5) {
    const size_t perPage = std::strtoull(argv[4], nullptr, 10) * 1024 * 1024 / n / 4;
    for (size_t u = 0; u < n; ++u) {
      const std::string base = folder + "/Unit" + std::to_string(u);
      WritePage(base + "_Main.htm", perPage, random, bench::MixedLine);
      WritePage(base + "_HDLOG.HTM", perPage, random, bench::MixedLine);
      WritePage(base + "_ALARM.HTM", perPage, random, bench::MixedLine);
      WritePage(base + "_BACNET.HTM", perPage, random, bench::MixedLine);
    }
  } else if (kind == "small") {
    for (size_t u = 0; u < n; ++u) {
      const std::string base = folder + "/Unit" + std::to_string(u);
      WritePage(base + "_Main.htm", 2048, random, bench::MixedLine);
      for (const char* ending : {"_HDLOG.HTM", "_ALARM.HTM", "_BACNET.HTM"}) {
        if (random() % 2)
          WritePage(folder + "/" + Cased("UNIT" + std::to_string(u) + ending, random), 1024, random,
                    bench::MixedLine);
      }
    }
  } else if (kind == "dense" && argc == 5) {
    const size_t perPage = std::strtoull(argv[4], nullptr, 10) * 1024 * 1024;
    for (size_t u = 0; u < n; ++u) {
      WritePage(folder + "/Dense" + std::to_string(u) + "_Main.htm", perPage, random,
                bench::DenseLine);
    }
  } else if (kind == "oneline" || kind == "emptylines") {
    std::ofstream out(folder + "/Big_Main.htm", std::ios::binary);
    const std::string block(1 << 20, 'x');
    std::string empty;
    for (int i = 0; i < (1 << 19); ++i) empty += "\r\n";
    for (size_t i = 0; i < n; ++i) out << (kind == "oneline" ? block : empty);
  } else {
    std::fprintf(stderr, "gen_data: unknown data set %s\n", kind.c_str());
    return 2;
  }
  return 0;
}
