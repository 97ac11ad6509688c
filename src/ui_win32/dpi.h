#pragma once
// Sizes, frames and fonts for the DPI of a window's monitor. Functions that
// older Windows versions or wine lack are looked up at run time, with a
// fallback at the system's DPI.

#include <windows.h>

#include <string>

namespace orvenna {

// `pixelsAt96` at `dpi`, rounded.
int Scale(int pixelsAt96, int dpi);

// The system metric `index` (SM_CXICON, ...) at `dpi`.
int MetricFor(int index, int dpi);

// Sizes `hwnd` so that its client area is `client` at `dpi`, keeping its
// place. Where the frame the system draws differs from what it reckoned (a
// window manager's, or one still at the old DPI), the client area is put
// right by what it lacks.
void SetClientSize(HWND hwnd, SIZE client, int dpi);

// The dialog keeps every control where its window puts it and leaves fonts
// alone when the DPI changes: the window lays itself out again on
// WM_DPICHANGED. Windows 10 1703 and later would otherwise scale the dialog
// by itself as well.
void TakeOverDpiChanges(HWND dialog);
// The same for a control of such a dialog: its font and place are the
// window's.
void TakeOverControlDpiChanges(HWND control);

// The DPI of `hwnd`'s monitor, from GetDpiForWindow where the system has it,
// else the system's DPI.
int DpiOf(HWND hwnd);

// The system's dialog font (the message font of the non-client metrics) for
// `dpi`.
LOGFONTW DialogFont(int dpi);

// The size of `text` drawn on one line in `font`, an access key's "&" aside;
// `text` empty: the font's line height.
SIZE TextSize(HDC dc, HFONT font, const std::wstring& text);

// `font`, or one made smaller step by step, in which `text` drawn as a
// control draws it (the "&" of an access key aside) fits `room`; `text`
// empty: the font's line height fits. Stops at 6 points.
LOGFONTW FontThatFits(HDC dc, LOGFONTW font, int dpi, const std::wstring& text, SIZE room);

}  // namespace orvenna
