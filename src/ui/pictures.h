#pragma once
// The Qt window's pictures, drawn for each size a screen may ask for.

#include <QIcon>

class QPalette;

namespace orvenna {

// The program's icon, with an image drawn for each size from 16 to 256
// pixels.
QIcon ProgramIcon();

// The browse buttons' binoculars, with a picture for each of
// kBinocularsPixels. On a light palette they are black and white on light
// grey, as drawn; where PictureTakesThemeColours (dark themes, high
// contrast) they are drawn in the palette's button text colour on the
// button itself. Disabled, every colour is taken halfway to the
// background, so that a disabled button looks it.
QIcon BinocularsIcon(const QPalette& palette);

}  // namespace orvenna
