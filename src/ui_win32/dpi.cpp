/*
 * Gives sizes, frames, fonts and text measures for a given DPI, using the per-DPI functions of
 * user32 where they can be found at run time and otherwise scaling the system's values from the
 * system's DPI. Each such function is looked up once, on its first use, and kept in a
 * function-local static. DialogFont, TextSize and FontThatFits work together: the dialog font for
 * a DPI is measured and made smaller until a caption fits its room.
 */
#include "dpi.h"

#include <cstdlib>
#include <cwchar>

#include "gdi_objects.h"

namespace orvenna {
namespace {

// A function of a system DLL that older Windows versions or wine may lack;
// null where it is missing.
template <typename Function>
Function SystemFunction(const wchar_t* module, const char* name) {
  // Only a module already loaded in the process is searched; a module that isn't loaded gives
  // null, like a missing function.
  const HMODULE handle = GetModuleHandleW(module);
  if (!handle) return nullptr;
  // Through a function type without parameters: the documented way to
  // convert GetProcAddress's result without a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(handle, name)));
}

int SystemDpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  // A failed screen DC or a non-positive answer both count as 96.
  return dpi > 0 ? dpi : 96;
}

// The outer size of a window with `style` whose client area is `client`.
SIZE OuterSize(SIZE client, DWORD style, DWORD exStyle, int dpi) {
  RECT rect{0, 0, client.cx, client.cy};
  using ForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto forDpi = SystemFunction<ForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
  // Where the per-DPI call is missing or fails, the frame is reckoned at the system's DPI instead.
  if (!forDpi || !forDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

int Scale(int pixelsAt96, int dpi) {
  // MulDiv rounds the result: 11 pixels at 144 DPI is 16.5, which gives 17.
  return MulDiv(pixelsAt96, dpi, 96);
}

int MetricFor(int index, int dpi) {
  using ForDpi = int(WINAPI*)(int, UINT);
  static const auto forDpi = SystemFunction<ForDpi>(L"user32.dll", "GetSystemMetricsForDpi");
  if (forDpi) return forDpi(index, static_cast<UINT>(dpi));
  // Without the per-DPI call the metric is scaled from the system's DPI: an icon of 32 at 96
  // becomes 48 at 144.
  return MulDiv(GetSystemMetrics(index), dpi, SystemDpi());
}

void SetClientSize(HWND hwnd, SIZE client, int dpi) {
  const SIZE outer = OuterSize(client, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)),
                               static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), dpi);
  SetWindowPos(hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT inside{};
  GetClientRect(hwnd, &inside);
  // A second pass adds what the client area lacks: 550 wanted but 546 got makes the outer width 4
  // pixels larger.
  if (inside.right != client.cx || inside.bottom != client.cy) {
    SetWindowPos(hwnd, nullptr, 0, 0, outer.cx + client.cx - inside.right,
                 outer.cy + client.cy - inside.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TakeOverDpiChanges(HWND dialog) {
  using Behaviour = BOOL(WINAPI*)(HWND, int, int);
  constexpr int kDisableAll = 0x0001;  // DDC_DISABLE_ALL
  static const auto set = SystemFunction<Behaviour>(L"user32.dll", "SetDialogDpiChangeBehavior");
  // Where the function is missing, nothing is set.
  if (set) set(dialog, kDisableAll, kDisableAll);
}

void TakeOverControlDpiChanges(HWND control) {
  using Behaviour = BOOL(WINAPI*)(HWND, int, int);
  constexpr int kDisableBoth = 0x0001 | 0x0002;  // DCDC_DISABLE_FONTUPDATE, _RELAYOUT
  static const auto set =
      SystemFunction<Behaviour>(L"user32.dll", "SetDialogControlDpiChangeBehavior");
  if (set) set(control, kDisableBoth, kDisableBoth);
}

int DpiOf(HWND hwnd) {
  using ForWindow = UINT(WINAPI*)(HWND);
  static const auto forWindow = SystemFunction<ForWindow>(L"user32.dll", "GetDpiForWindow");
  if (forWindow && hwnd) {
    // A result of zero falls back to the system's DPI.
    if (const UINT dpi = forWindow(hwnd); dpi != 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

LOGFONTW DialogFont(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto forDpi = SystemFunction<ForDpi>(L"user32.dll", "SystemParametersInfoForDpi");
  if (forDpi &&
      forDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, static_cast<UINT>(dpi))) {
    return metrics.lfMessageFont;
  }
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    LOGFONTW font = metrics.lfMessageFont;
    // The height is scaled from the system's DPI: -12 at 96 becomes -18 at 144.
    font.lfHeight = MulDiv(font.lfHeight, dpi, SystemDpi());
    return font;
  }
  LOGFONTW font{};
  // The last resort is 8 points: -MulDiv(8, 96, 72) gives -11 at 96 DPI, a negative height being
  // the letters' height.
  font.lfHeight = -MulDiv(8, dpi, 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  wcscpy_s(font.lfFaceName, L"MS Shell Dlg 2");
  return font;
}

SIZE TextSize(HDC dc, HFONT font, const std::wstring& text) {
  // The old object is put back after measuring, so the DC is left as it was found.
  const HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  if (text.empty()) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    size.cy = metrics.tmHeight;
  } else {
    RECT rect{};
    // DT_CALCRECT measures without drawing; without DT_NOPREFIX an "&" is taken as an access key
    // and isn't counted.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT | DT_SINGLELINE);
    size = {rect.right - rect.left, rect.bottom - rect.top};
  }
  SelectObject(dc, old);
  return size;
}

LOGFONTW FontThatFits(HDC dc, LOGFONTW font, int dpi, const std::wstring& text, SIZE room) {
  // lfHeight < 0 gives the height of the letters, > 0 that of the whole
  // line; both shrink towards zero.
  const int smallest = MulDiv(6, dpi, 72);
  while (std::abs(font.lfHeight) > smallest) {
    const Font made(CreateFontIndirectW(&font));
    // If the font can't be made, the current one is returned as it is.
    if (!made) break;
    const SIZE need = TextSize(dc, made.get(), text);
    if (need.cx <= room.cx && need.cy <= room.cy) break;
    // Each step moves one unit towards zero, so -12 is tried as -11, then -10, and so on down to
    // the floor.
    font.lfHeight += font.lfHeight < 0 ? 1 : -1;
  }
  return font;
}

}  // namespace orvenna
