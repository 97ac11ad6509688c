#pragma once
// The browse buttons' binoculars on Windows: the picture made for the DPI,
// in the theme's colours where black would not show.

#include <windows.h>

#include <optional>

#include "gdi_objects.h"

namespace orvenna {

// Which binoculars picture a DPI gets: one of kBinocularsPixels, shown
// `factor` times as large. The largest picture times the largest whole
// factor that is not above 16 pixels scaled to the DPI (so 24 pixels at
// 144 DPI, 40 as 20 twice at 240), and the larger picture where two give
// the same size: a whole factor keeps every pixel sharp.
struct PictureChoice {
  int pixels;
  int factor;
  int shown() const { return pixels * factor; }
};
PictureChoice BinocularsFor(int dpi);

// The colours a picture takes in place of its own.
struct ThemeColours {
  COLORREF text;  // the outline (black as drawn)
  COLORREF face;  // the lenses and background (white and light grey)
};

// The button text and face colours where the binoculars are to take them:
// with high contrast on, or where the button text is lighter than the
// button (PictureTakesThemeColours); none where they show as drawn.
std::optional<ThemeColours> ButtonThemeColours();

// The binoculars for `dpi` from the program's resources, in `colours` where
// given; null where a picture cannot be loaded.
Bitmap LoadBinoculars(HINSTANCE instance, int dpi, const std::optional<ThemeColours>& colours);

}  // namespace orvenna
