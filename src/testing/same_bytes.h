#pragma once
// Test helper: compares outputs that may be megabytes long. EXPECT_EQ on
// two strings prints both whole, and for strings with line ends a diff of
// them whose work grows with the product of their lengths: one failing
// comparison of large outputs can take the machine down. These say the
// sizes and the first offset where the bytes differ, with a few bytes there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace orvenna::testing {

// Up to 32 bytes of `bytes` around `at`, printed with escapes.
inline std::string BytesAround(std::string_view bytes, size_t at) {
  const size_t from = at < 8 ? 0 : at - 8;
  return ::testing::PrintToString(std::string(bytes.substr(std::min(from, bytes.size()), 32)));
}

// Success where `actual` holds exactly the bytes of `expected`.
inline ::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  const auto mine = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (mine.first == actual.end() && mine.second == expected.end()) {
    return ::testing::AssertionSuccess();
  }
  const auto at = static_cast<size_t>(mine.first - actual.begin());
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " and " << expected.size()
         << " (expected); first difference at offset " << at << ": " << BytesAround(actual, at)
         << " where " << BytesAround(expected, at) << " was expected";
}

// Success where both hold the same names, each with the same bytes.
inline ::testing::AssertionResult SameFiles(const std::map<std::string, std::string>& actual,
                                            const std::map<std::string, std::string>& expected) {
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) return ::testing::AssertionFailure() << name << " is missing";
    if (auto same = SameBytes(found->second, bytes); !same) {
      return ::testing::AssertionFailure() << name << ": " << same.message();
    }
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.contains(name)) return ::testing::AssertionFailure() << name << " is too many";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace orvenna::testing
