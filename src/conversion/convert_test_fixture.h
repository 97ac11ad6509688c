#pragma once
// What the conversion's tests share: a documentation folder and an SRC
// folder of their own for each test, and the SRC file's fixed lines.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "test_support.h"

namespace orvenna::testing {

// The line prefix and the banner, spelled out.
inline const std::string kP = "$WRFILE \"QVZ_Documentation.htm\" ";
inline const std::string kB = "; ============================================================";

class ConvertTest : public ::testing::Test {
 protected:
  std::string Doc(std::string_view name) const { return doc_ / name; }
  std::string Src(std::string_view name) const { return src_ / name; }
  void Page(std::string_view name, std::string_view bytes) const { WriteFile(Doc(name), bytes); }

  TempDir doc_;
  TempDir src_;
};

}  // namespace orvenna::testing
