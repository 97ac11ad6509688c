// The DPI and font helpers of the Windows window.

#include "dpi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

namespace orvenna {
namespace {

// A caption too large for its room gets a smaller font, down to 6 points;
// one that fits keeps the font.
TEST(FontThatFitsTest, ShrinksUntilTheTextFits) {
  const HDC dc = GetDC(nullptr);
  const LOGFONTW base = DialogFont(96);
  const std::wstring caption = L"Convert from HTM to SRC";
  using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, decltype(&DeleteObject)>;
  const auto sizeIn = [&](const LOGFONTW& font) {
    const Font made(CreateFontIndirectW(&font), &DeleteObject);
    return TextSize(dc, made.get(), caption);
  };
  const SIZE full = sizeIn(base);

  EXPECT_EQ(FontThatFits(dc, base, 96, caption, full).lfHeight, base.lfHeight);

  const SIZE narrower{full.cx * 3 / 4, full.cy};
  const LOGFONTW smaller = FontThatFits(dc, base, 96, caption, narrower);
  EXPECT_LT(std::abs(smaller.lfHeight), std::abs(base.lfHeight));
  EXPECT_LE(sizeIn(smaller).cx, narrower.cx);
  EXPECT_EQ(std::wstring(smaller.lfFaceName), std::wstring(base.lfFaceName));

  const LOGFONTW smallest = FontThatFits(dc, base, 96, caption, SIZE{1, 1});
  EXPECT_EQ(std::abs(smallest.lfHeight), 8);  // 6 points at 96 DPI
  ReleaseDC(nullptr, dc);
}

}  // namespace
}  // namespace orvenna
