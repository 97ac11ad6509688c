/*
 * Loads the binoculars bitmap resource that suits a DPI, optionally recolours it, and enlarges it
 * when needed. LoadBinoculars picks a size and whole factor with BinocularsFor, maps the size to a
 * resource with ResourceOf, and rewrites the DIB's colour table with Recolour. Enlarged then
 * copies the result pixel for pixel. ButtonThemeColours decides whether recolouring applies.
 */
#include "pictures.h"

#include <cstdint>

#include "form_layout.h"
#include "resource_ids.h"

namespace orvenna {
namespace {

int ResourceOf(int pixels) {
  switch (pixels) {
    case 20:
      return IDB_BINOCULARS20;
    case 24:
      return IDB_BINOCULARS24;
    case 32:
      return IDB_BINOCULARS32;
    default:
      return IDB_BINOCULARS;
  }
}

// Packs the colour as 0xRRGGBB, the reverse of COLORREF's 0x00BBGGRR byte order.
std::uint32_t RgbOf(COLORREF colour) {
  return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

RGBQUAD QuadOf(COLORREF colour) {
  return {GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
}

// Gives the colour table of the picture `bitmap` (a DIB section with a
// table) the theme's colours: black the text colour, every other the face.
void Recolour(HBITMAP bitmap, const ThemeColours& colours) {
  const HDC dc = CreateCompatibleDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  RGBQUAD table[256];
  // A bitmap without a colour table gives 0 entries, so nothing is changed.
  const UINT entries = GetDIBColorTable(dc, 0, 256, table);
  for (UINT i = 0; i < entries; ++i) {
    const bool black = table[i].rgbRed == 0 && table[i].rgbGreen == 0 && table[i].rgbBlue == 0;
    table[i] = QuadOf(black ? colours.text : colours.face);
  }
  SetDIBColorTable(dc, 0, entries, table);
  SelectObject(dc, old);
  DeleteDC(dc);
}

// `picture` (`pixels` square) `factor` times as large, pixel for pixel.
Bitmap Enlarged(HBITMAP picture, int pixels, int factor) {
  const int shown = pixels * factor;
  const HDC screen = GetDC(nullptr);
  Bitmap large(CreateCompatibleBitmap(screen, shown, shown));
  const HDC from = CreateCompatibleDC(screen);
  const HDC to = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  // If the bitmap cannot be made, the null `large` is returned as it is.
  if (large) {
    const HGDIOBJ oldFrom = SelectObject(from, picture);
    const HGDIOBJ oldTo = SelectObject(to, large.get());
    // COLORONCOLOR copies pixels without blending, so a whole factor gives each source pixel a
    // solid factor-by-factor block.
    SetStretchBltMode(to, COLORONCOLOR);
    StretchBlt(to, 0, 0, shown, shown, from, 0, 0, pixels, pixels, SRCCOPY);
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
  }
  DeleteDC(from);
  DeleteDC(to);
  return large;
}

}  // namespace

PictureChoice BinocularsFor(int dpi) {
  // For example, 240 DPI gives room 40: 20 pixels fits twice (40), while 24 and 32 fit once. Below
  // the smallest size, every factor is 0 and the first entry stays at factor 1.
  const int room = MulDiv(16, dpi, 96);
  PictureChoice best{kBinocularsPixels.front(), 1};
  for (const int pixels : kBinocularsPixels) {
    const int factor = room / pixels;
    // The >= lets a later entry win a tie in shown size.
    if (factor >= 1 && pixels * factor >= best.shown()) best = {pixels, factor};
  }
  return best;
}

std::optional<ThemeColours> ButtonThemeColours() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof(contrast);
  const bool highContrast =
      SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
      (contrast.dwFlags & HCF_HIGHCONTRASTON);
  const ThemeColours colours{GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_BTNFACE)};
  if (!highContrast && !PictureTakesThemeColours(RgbOf(colours.text), RgbOf(colours.face))) {
    return std::nullopt;
  }
  return colours;
}

Bitmap LoadBinoculars(HINSTANCE instance, int dpi, const std::optional<ThemeColours>& colours) {
  const PictureChoice choice = BinocularsFor(dpi);
  Bitmap picture(
      static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(ResourceOf(choice.pixels)),
                                      IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  if (!picture) return picture;
  // Recolouring must come first: only the loaded DIB section has a colour table, and the enlarged
  // compatible bitmap has none.
  if (colours) Recolour(picture.get(), *colours);
  if (choice.factor == 1) return picture;
  return Enlarged(picture.get(), choice.pixels, choice.factor);
}

}  // namespace orvenna
