#include "progress_window.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "dialog_template.h"
#include "dpi.h"
#include "form_layout.h"
#include "form_texts.h"
#include "wide_text.h"

namespace orvenna {
namespace {

// In twips: the text, the bar, then "Cancel" at the bottom right.
constexpr int kWidthTwips = 6480;
constexpr int kHeightTwips = 1500;
constexpr RECT kTextTwips{120, 120, 6360, 600};
constexpr RECT kBarTwips{120, 660, 6360, 900};
constexpr RECT kCancelTwips{5145, 1020, 6360, 1395};
constexpr int kTextId = 200;
constexpr int kCancelId = 201;
constexpr int kBarId = 202;

}  // namespace

ProgressWindow::ProgressWindow(HINSTANCE instance, std::function<void()> cancel)
    : instance_(instance), cancel_(std::move(cancel)) {}

ProgressWindow::~ProgressWindow() {
  Close();
}

bool ProgressWindow::Create(HWND owner) {
  const DialogTemplate dialog(kFixedDialogStyle, Widen(texts::kCaption));
  if (!CreateDialogIndirectParamW(instance_, &dialog.header, owner, DialogProc,
                                  reinterpret_cast<LPARAM>(this))) {
    return false;
  }
  TakeOverDpiChanges(dialog_);
  text_ = CreateWindowExW(0, WC_STATICW, nullptr, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0,
                          0, 0, 0, dialog_, reinterpret_cast<HMENU>(kTextId), instance_, nullptr);
  // The bar comes right after the text in z-order, and its window text
  // (which a progress bar does not draw) names it: a screen reader names it
  // by one or the other.
  bar_ = CreateWindowExW(0, PROGRESS_CLASSW, Widen(texts::kProgressName).c_str(),
                         WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, dialog_,
                         reinterpret_cast<HMENU>(kBarId), instance_, nullptr);
  cancelButton_ = CreateWindowExW(0, WC_BUTTONW, Widen(texts::kCancel).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
                                  dialog_, reinterpret_cast<HMENU>(kCancelId), instance_, nullptr);
  for (const HWND part : {text_, cancelButton_}) TakeOverControlDpiChanges(part);
  return true;
}

void ProgressWindow::Show(HWND owner, int dpi, const std::string& text, size_t done, size_t units) {
  if (!dialog_) {
    if (!Create(owner)) return;
    LayOut(dpi);
    ShowWindow(dialog_, SW_SHOWNORMAL);
    SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(cancelButton_), TRUE);
  }
  SetWindowTextW(text_, Widen(text).c_str());
  // While the units are being found the bar only shows that the run goes on.
  const bool counted = units != 0;
  const LONG_PTR style = GetWindowLongPtrW(bar_, GWL_STYLE);
  if (((style & PBS_MARQUEE) != 0) == counted) {
    SetWindowLongPtrW(bar_, GWL_STYLE, counted ? style & ~PBS_MARQUEE : style | PBS_MARQUEE);
    SendMessageW(bar_, PBM_SETMARQUEE, !counted, 0);
  }
  if (counted) {
    const auto steps = [](size_t count) {
      return static_cast<LPARAM>(std::min<size_t>(count, INT_MAX));
    };
    SendMessageW(bar_, PBM_SETRANGE32, 0, steps(units));
    SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(steps(done)), 0);
  }
}

void ProgressWindow::LayOut(int dpi) {
  if (!dialog_) return;
  Fit(dpi);
  // Over the middle of the owner.
  RECT owner{}, frame{};
  GetWindowRect(GetWindow(dialog_, GW_OWNER), &owner);
  GetWindowRect(dialog_, &frame);
  SetWindowPos(dialog_, nullptr, (owner.left + owner.right - (frame.right - frame.left)) / 2,
               (owner.top + owner.bottom - (frame.bottom - frame.top)) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ProgressWindow::Fit(int dpi) {
  const LOGFONTW dialogFont = DialogFont(dpi);
  Font font(CreateFontIndirectW(&dialogFont));
  const auto place = [&](HWND hwnd, const RECT& twips) {
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    SetWindowPos(hwnd, nullptr, TwipsToPixels(twips.left, dpi), TwipsToPixels(twips.top, dpi),
                 TwipsToPixels(twips.right - twips.left, dpi),
                 TwipsToPixels(twips.bottom - twips.top, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place(text_, kTextTwips);
  place(cancelButton_, kCancelTwips);
  place(bar_, kBarTwips);
  // The controls have the new font: the old one may go.
  font_ = std::move(font);
  SetClientSize(dialog_, {TwipsToPixels(kWidthTwips, dpi), TwipsToPixels(kHeightTwips, dpi)}, dpi);
}

void ProgressWindow::Close() {
  if (dialog_) DestroyWindow(dialog_);
  dialog_ = text_ = cancelButton_ = bar_ = nullptr;
}

bool ProgressWindow::HandleDialogKey(MSG& msg) {
  return dialog_ && IsDialogMessageW(dialog_, &msg);
}

INT_PTR CALLBACK ProgressWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* window = DialogOwnerOf(hwnd, message, lParam, &ProgressWindow::dialog_);
  return window ? window->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR ProgressWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return FALSE;  // the focus goes to "Cancel" once it is made
    case WM_COMMAND:
      // "Cancel", Escape (IDCANCEL) and Enter on "Cancel".
      if (LOWORD(wParam) == kCancelId || LOWORD(wParam) == IDCANCEL) cancel_();
      return TRUE;
    case WM_CLOSE:  // Alt+F4 here closes the main window, as there
      PostMessageW(GetWindow(dialog_, GW_OWNER), WM_CLOSE, 0, 0);
      return TRUE;
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
      SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_DPICHANGED: {
      // Moved alone to a monitor of another DPI: laid out for that one, at
      // the place the system suggests.
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      Fit(LOWORD(wParam));
      SetWindowPos(dialog_, nullptr, suggested.left, suggested.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return TRUE;
    }
    case WM_NCDESTROY:
      // Gone with its owner.
      dialog_ = text_ = cancelButton_ = bar_ = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace orvenna
