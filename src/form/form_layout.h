#pragma once
// The window's controls: what each one is, where it stands in twips, its
// caption and tooltip, in tab order. Both faces build the window from this
// table.

#include <array>
#include <cstdint>
#include <string_view>

#include "form_texts.h"

namespace orvenna {

// The client area, in twips (15 twips make a pixel at 96 dots per inch).
inline constexpr int kClientWidthTwips = 8250;
inline constexpr int kClientHeightTwips = 2700;

// Twips to pixels at `dpi` dots per inch (1440 twips an inch), rounded.
constexpr int TwipsToPixels(int twips, int dpi) {
  return (twips * dpi + 720) / 1440;
}

enum class ControlKind : std::uint8_t { kTextBox, kLabel, kButton, kPictureButton };

// The controls, by their place in the table.
enum class Control : std::uint8_t {
  txtDocFolder,
  lblDocFolder,
  cmdBrowseDocFolder,
  lblInfo,
  cmdToSrc,
  cmdToHtm,
  cmdExit,
  cmdBrowseSrcFolder,
  txtSrcFolder,
  lblSrcFolder,
};

struct ControlSpec {
  Control id;
  std::string_view name;  // the object name tests look for
  ControlKind kind;
  int left, top, width, height;  // twips, in the client area
  std::string_view caption;      // "&" marks the access key
  std::string_view toolTip;
  // What a screen reader calls a control whose caption says nothing (a
  // picture button); empty where its caption, or for a text box the label
  // before it, names it.
  std::string_view accessibleName;
};

// In tab order. Labels and the hidden cmdToHtm take no focus; a folder
// label's access key moves the focus to the text box below it. The folder
// labels size themselves to their caption from their place; the width here
// is their starting one.
inline constexpr std::array<ControlSpec, 10> kControls{{
    {Control::txtDocFolder, "txtDocFolder", ControlKind::kTextBox, 120, 360, 7335, 345, "", "", ""},
    {Control::lblDocFolder, "lblDocFolder", ControlKind::kLabel, 120, 120, 2145, 195,
     texts::kDocFolderLabel, "", ""},
    {Control::cmdBrowseDocFolder, "cmdBrowseDocFolder", ControlKind::kPictureButton, 7560, 360, 495,
     375, "", texts::kBrowseTip, texts::kBrowseDocName},
    {Control::lblInfo, "lblInfo", ControlKind::kLabel, 180, 2340, 2775, 255, texts::kInfo,
     texts::kInfoTip, ""},
    {Control::cmdToSrc, "cmdToSrc", ControlKind::kButton, 5340, 1800, 2715, 375, texts::kToSrc, "",
     ""},
    {Control::cmdToHtm, "cmdToHtm", ControlKind::kButton, 2520, 1800, 2715, 375, texts::kToHtm, "",
     ""},
    {Control::cmdExit, "cmdExit", ControlKind::kButton, 5340, 2220, 2715, 375, texts::kExit, "",
     ""},
    {Control::cmdBrowseSrcFolder, "cmdBrowseSrcFolder", ControlKind::kPictureButton, 7560, 1020,
     495, 375, "", texts::kBrowseTip, texts::kBrowseSrcName},
    {Control::txtSrcFolder, "txtSrcFolder", ControlKind::kTextBox, 120, 1020, 7335, 345, "", "",
     ""},
    {Control::lblSrcFolder, "lblSrcFolder", ControlKind::kLabel, 120, 780, 2640, 195,
     texts::kSrcFolderLabel, "", ""},
}};

// The browse buttons' binoculars are drawn at these sizes, in pixels: a
// screen scaled by 1.25, 1.5 or 2 shows the one made for it rather than the
// 16-pixel one stretched.
inline constexpr std::array<int, 4> kBinocularsPixels{16, 20, 24, 32};

// Whether the binoculars, black and white on light grey as drawn, take the
// theme's colours instead (the outline in the button text colour, on the
// button's own face): where the button text is lighter than the button, as
// in a dark or high-contrast theme, black would not show. Colours are
// 0xRRGGBB.
constexpr bool PictureTakesThemeColours(std::uint32_t buttonText, std::uint32_t button) {
  const auto luma = [](std::uint32_t rgb) {
    return 299 * ((rgb >> 16) & 0xFF) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF);
  };
  return luma(buttonText) > luma(button);
}

constexpr const ControlSpec& SpecOf(Control id) {
  return kControls[static_cast<size_t>(id)];
}

// Whether a control is shown and can be used: cmdToHtm stays hidden and
// disabled for the whole run.
constexpr bool ShownAndEnabled(Control id) {
  return id != Control::cmdToHtm;
}

}  // namespace orvenna
