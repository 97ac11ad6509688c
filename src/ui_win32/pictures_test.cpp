#include "pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "resource_ids.h"
#include "window_test_support.h"

namespace orvenna {
namespace {

struct Pixels {
  int size = 0;
  std::vector<COLORREF> colours;  // row by row from the top
  COLORREF at(int x, int y) const { return colours[static_cast<size_t>(y * size + x)]; }
  size_t count(COLORREF colour) const {
    return static_cast<size_t>(std::count(colours.begin(), colours.end(), colour));
  }
};

// A square bitmap's pixels.
Pixels Read(HBITMAP bitmap) {
  BITMAP info{};
  GetObjectW(bitmap, sizeof(info), &info);
  Pixels pixels;
  pixels.size = info.bmWidth;
  EXPECT_EQ(info.bmWidth, info.bmHeight);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(format.bmiHeader);
  format.bmiHeader.biWidth = info.bmWidth;
  format.bmiHeader.biHeight = -info.bmHeight;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<RGBQUAD> quads(static_cast<size_t>(info.bmWidth * info.bmHeight));
  const HDC dc = GetDC(nullptr);
  EXPECT_EQ(GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), quads.data(), &format,
                      DIB_RGB_COLORS),
            info.bmHeight);
  ReleaseDC(nullptr, dc);
  for (const RGBQUAD& quad : quads) {
    pixels.colours.push_back(RGB(quad.rgbRed, quad.rgbGreen, quad.rgbBlue));
  }
  return pixels;
}

Pixels Binoculars(int dpi, const std::optional<ThemeColours>& colours = std::nullopt) {
  const Bitmap bitmap = LoadBinoculars(GetModuleHandleW(nullptr), dpi, colours);
  if (!bitmap) {
    ADD_FAILURE() << "no binoculars at " << dpi << " DPI";
    return {};
  }
  return Read(bitmap.get());
}

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kGrey = RGB(192, 192, 192);

}  // namespace

// Each DPI gets a picture drawn for it, or one enlarged by a whole factor:
// never one stretched by a fraction.
TEST(PicturesTest, EachDpiGetsAPictureMadeForIt) {
  struct Case {
    int dpi, pixels, factor;
  };
  for (const Case& c : {Case{96, 16, 1}, Case{120, 20, 1}, Case{144, 24, 1}, Case{168, 24, 1},
                        Case{192, 32, 1}, Case{240, 20, 2}, Case{288, 24, 2}, Case{72, 16, 1}}) {
    const PictureChoice choice = BinocularsFor(c.dpi);
    EXPECT_EQ(choice.pixels, c.pixels) << c.dpi;
    EXPECT_EQ(choice.factor, c.factor) << c.dpi;
  }
}

// The pictures load at their sizes, black and white on light grey; an
// enlarged one is the smaller picture pixel for pixel.
TEST(PicturesTest, PicturesAreDrawnPixelForPixel) {
  for (const int dpi : {96, 120, 144, 192}) {
    const Pixels picture = Binoculars(dpi);
    EXPECT_EQ(picture.size, BinocularsFor(dpi).pixels) << dpi;
    EXPECT_EQ(picture.at(0, 0), kGrey) << dpi;
    EXPECT_GT(picture.count(kBlack), 0u) << dpi;
    EXPECT_GT(picture.count(kWhite), 0u) << dpi;
    EXPECT_EQ(picture.count(kBlack) + picture.count(kWhite) + picture.count(kGrey),
              picture.colours.size())
        << dpi;
  }
  // At 144 DPI, where the 16-pixel picture would be stretched unevenly, the
  // 24-pixel one: lines one pixel wide.
  const Pixels at144 = Binoculars(144);
  const auto row = [&](int y) {
    std::string shown;
    for (int x = 0; x < at144.size; ++x) {
      const COLORREF c = at144.at(x, y);
      shown += c == kBlack ? '#' : c == kWhite ? 'w' : c == kGrey ? '.' : '?';
    }
    return shown;
  };
  EXPECT_EQ(row(3), "...#####........#####...");
  EXPECT_EQ(row(9), "..#wwwww########wwwww#..");
  EXPECT_EQ(row(12), "########################");
  EXPECT_EQ(row(19), "#ww###ww#......#ww###ww#");

  const Pixels drawn = Binoculars(120);
  const Pixels enlarged = Binoculars(240);
  ASSERT_EQ(enlarged.size, 2 * drawn.size);
  for (int y = 0; y < enlarged.size; ++y) {
    for (int x = 0; x < enlarged.size; ++x) {
      ASSERT_EQ(enlarged.at(x, y), drawn.at(x / 2, y / 2)) << x << "," << y;
    }
  }
}

// In a theme's colours the outline takes the text colour and everything
// else the face: the binoculars stay visible on a dark face.
TEST(PicturesTest, ThemeColoursReplaceBlackWhiteAndGrey) {
  const COLORREF text = RGB(255, 255, 0), face = RGB(0, 0, 0x40);
  for (const int dpi : {96, 144}) {
    const Pixels drawn = Binoculars(dpi);
    const Pixels themed = Binoculars(dpi, ThemeColours{text, face});
    ASSERT_EQ(themed.size, drawn.size);
    for (size_t i = 0; i < drawn.colours.size(); ++i) {
      ASSERT_EQ(themed.colours[i], drawn.colours[i] == kBlack ? text : face) << dpi << " " << i;
    }
  }
}

// The program's icon holds an image drawn for every size Windows asks for
// at the usual scales (small and large icons, Explorer's views), so none is
// a scaled one.
TEST(PicturesTest, TheIconHoldsEverySize) {
  const HMODULE program = GetModuleHandleW(nullptr);
  const HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(IDI_ORVENNA), RT_GROUP_ICON);
  ASSERT_NE(found, nullptr);
  const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(program, found)));
  ASSERT_NE(directory, nullptr);
  // The group's header is three WORDs, its entries 14 bytes each, the width
  // first (0 meaning 256).
  WORD count = 0;
  std::memcpy(&count, directory + 4, sizeof(count));
  std::vector<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const BYTE width = directory[6 + 14 * i];
    sizes.push_back(width == 0 ? 256 : width);
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));
}

// The window's binoculars follow the system's colours as they change: a
// light text on a dark button (a high-contrast theme) gives them its
// colours, the usual colours give them their own back.
TEST_F(WindowTest, TheBinocularsFollowTheSystemsColours) {
  Open();
  const auto shown = [&] {
    const auto picture = reinterpret_cast<HBITMAP>(
        SendMessageW(Get(Control::cmdBrowseDocFolder), BM_GETIMAGE, IMAGE_BITMAP, 0));
    return picture ? Read(picture) : Pixels{};
  };
  ASSERT_EQ(shown().at(0, 0), kGrey);
  const int elements[] = {COLOR_BTNTEXT, COLOR_BTNFACE};
  const COLORREF before[] = {GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_BTNFACE)};
  const COLORREF contrast[] = {RGB(255, 255, 255), RGB(0, 0, 0)};
  ASSERT_TRUE(SetSysColors(2, elements, contrast));
  Pump();
  const Pixels themed = shown();
  ASSERT_TRUE(SetSysColors(2, elements, before));
  Pump();
  EXPECT_EQ(themed.count(kGrey), 0u);
  EXPECT_EQ(themed.at(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(themed.count(RGB(255, 255, 255)), Binoculars(window->dpi()).count(kBlack));
  EXPECT_EQ(shown().at(0, 0), kGrey);
}

}  // namespace orvenna
