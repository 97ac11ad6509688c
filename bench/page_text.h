#pragma once
// Lines of page text for the benchmarks, made from one small vocabulary of
// HTML words and the two placeholders. Each function gives one line without
// its line end.

#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace bench {

inline constexpr std::string_view kWords[] = {"<p>",      "pump",      "</p>",  "valve",
                                              "setpoint", "<td>",      "alarm", "temperature",
                                              "&quot;",   "controller"};
inline constexpr std::string_view kPlaceholders[] = {"@@&amp;name@@", "@@&amp;ref@@"};

// Mostly under 120 bytes, one in eight of 200 to 2200 bytes; one in eight
// ends with a placeholder.
inline std::string MixedLine(std::mt19937& random) {
  std::string line;
  const size_t length = (random() % 8 == 0) ? 200 + random() % 2000 : random() % 120;
  while (line.size() < length) {
    line += kWords[random() % std::size(kWords)];
    line += ' ';
  }
  if (random() % 8 == 0) line += kPlaceholders[random() % 2];
  return line;
}

// 0 to 300 words, about one in five a placeholder.
inline std::string DenseLine(std::mt19937& random) {
  std::string line;
  const size_t count = random() % 301;
  for (size_t w = 0; w < count; ++w) {
    if (w > 0) line += ' ';
    line += random() % 5 == 0 ? kPlaceholders[random() % 2] : kWords[random() % std::size(kWords)];
  }
  return line;
}

}  // namespace bench
