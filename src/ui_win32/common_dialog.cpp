#include "common_dialog.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "dialog_template.h"
#include "dpi.h"
#include "form_layout.h"
#include "gdi_objects.h"
#include "wide_text.h"

namespace orvenna {

std::optional<std::wstring> ShowOpenFileDialog(HWND owner, const FolderPicker& picker,
                                               const std::wstring& initialFolder) {
  // Description and pattern, each ending in NUL, then one more NUL.
  std::wstring filter = Widen(picker.filterName);
  filter.push_back(L'\0');
  filter += Widen(picker.filterPattern);
  filter.push_back(L'\0');
  const std::wstring title = Widen(picker.title);
  std::wstring file(32768, L'\0');  // the longest path Windows has

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
  dialog.lpstrTitle = title.c_str();
  // Any name may be typed, also of a file or folder that does not exist:
  // the form decides what the chosen path gives. The process's current
  // folder stays as it is.
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
  if (!GetOpenFileNameW(&dialog)) return std::nullopt;
  file.resize(std::wcslen(file.c_str()));
  return file;
}

namespace {

constexpr int kMessageIconId = 302;

// What the message with details shows, and the font it is shown in.
struct DetailedMessage {
  const std::wstring& text;
  std::wstring details;  // lines ending in CR LF, as an edit box wants them
  Font font;             // the dialog font at the dialog's DPI
};

// Lays out the message with details for `dpi`: the warning icon, the text
// beside it, the details below, OK at the bottom right, every text in the
// dialog font for `dpi`; the dialog keeps its place.
void LayOutMessage(HWND dialog, DetailedMessage& message, int dpi) {
  const LOGFONTW dialogFont = DialogFont(dpi);
  Font font(CreateFontIndirectW(&dialogFont));
  const int margin = Scale(11, dpi);
  const int icon = MetricFor(SM_CXICON, dpi);
  const int width = TwipsToPixels(kClientWidthTwips, dpi);
  const int textLeft = margin + icon + margin;
  const int textWidth = width - textLeft - margin;
  const HDC dc = GetDC(dialog);
  const HGDIOBJ old = SelectObject(dc, font.get());
  RECT textRect{0, 0, textWidth, 0};
  DrawTextW(dc, message.text.c_str(), static_cast<int>(message.text.size()), &textRect,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);

  const int textHeight = std::max<int>(textRect.bottom, icon);
  const int detailsTop = margin + textHeight + margin;
  const int detailsHeight =
      8 * metrics.tmHeight + 2 * MetricFor(SM_CYEDGE, dpi) + MetricFor(SM_CYHSCROLL, dpi);
  const SIZE button{Scale(75, dpi), Scale(23, dpi)};
  const int buttonTop = detailsTop + detailsHeight + margin;
  const SIZE client{width, buttonTop + button.cy + margin};

  const auto place = [&](int id, int left, int top, int w, int h) {
    const HWND control = GetDlgItem(dialog, id);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    SetWindowPos(control, nullptr, left, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place(kMessageTextId, textLeft, margin, textWidth, textHeight);
  place(kMessageDetailsId, margin, detailsTop, width - 2 * margin, detailsHeight);
  place(IDOK, width - margin - button.cx, buttonTop, button.cx, button.cy);
  // The controls have the new font: the old one may go.
  message.font = std::move(font);
  SetWindowPos(GetDlgItem(dialog, kMessageIconId), nullptr, margin, margin, icon, icon,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SetClientSize(dialog, client, dpi);
}

// `text` with every LF as CR LF, as an edit box and the clipboard want.
std::wstring WithCrLf(const std::wstring& text) {
  std::wstring lines;
  for (const wchar_t c : text) {
    if (c == L'\n') lines += L'\r';
    lines += c;
  }
  return lines;
}

// Puts `text` on the clipboard as Unicode text.
void CopyToClipboard(HWND owner, const std::wstring& text) {
  if (!OpenClipboard(owner)) return;
  EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* to = GlobalLock(memory)) {
      std::memcpy(to, text.c_str(), bytes);
      GlobalUnlock(memory);
      // The clipboard owns the memory once it has taken it.
      if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

// Ctrl+C in the message with details copies the whole message, its text and
// every entry, as the system's message box copies its own, wherever the
// focus is; only text selected in the details copies alone.
LRESULT CALLBACK CopyWholeMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR id, DWORD_PTR data) {
  if (message == WM_CHAR && wParam == 3) {  // Ctrl+C
    DWORD start = 0, end = 0;
    const bool selected = GetDlgCtrlID(control) == kMessageDetailsId &&
                          (SendMessageW(control, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                        reinterpret_cast<LPARAM>(&end)),
                           start != end);
    if (!selected) {
      const auto& shown = *reinterpret_cast<const DetailedMessage*>(data);
      CopyToClipboard(GetParent(control), WithCrLf(shown.text) + L"\r\n\r\n" + shown.details);
      return 0;
    }
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(control, CopyWholeMessage, id);
  return DefSubclassProc(control, message, wParam, lParam);
}

// Centres `dialog` on its owner (none: on the work area).
void CentreOnOwner(HWND dialog) {
  RECT over{}, frame{};
  const HWND owner = GetWindow(dialog, GW_OWNER);
  if (!owner || !GetWindowRect(owner, &over)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
  }
  GetWindowRect(dialog, &frame);
  SetWindowPos(dialog, nullptr, (over.left + over.right - (frame.right - frame.left)) / 2,
               (over.top + over.bottom - (frame.bottom - frame.top)) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DetailedMessageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      auto& shown = *reinterpret_cast<DetailedMessage*>(lParam);
      TakeOverDpiChanges(dialog);
      const HINSTANCE instance = GetModuleHandleW(nullptr);
      const auto make = [&](DWORD exStyle, const wchar_t* type, const wchar_t* text, DWORD style,
                            int id) {
        return CreateWindowExW(exStyle, type, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                               dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                               nullptr);
      };
      const HWND icon = make(0, WC_STATICW, nullptr, SS_ICON, kMessageIconId);
      SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_WARNING)), 0);
      make(0, WC_STATICW, shown.text.c_str(), SS_LEFT | SS_NOPREFIX, kMessageTextId);
      const HWND details = make(WS_EX_CLIENTEDGE, WC_EDITW, shown.details.c_str(),
                                WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                    ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                                kMessageDetailsId);
      const HWND ok = make(0, WC_BUTTONW, L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
      for (const HWND focusable : {details, ok}) {
        SetWindowSubclass(focusable, CopyWholeMessage, 0, reinterpret_cast<DWORD_PTR>(&shown));
      }
      LayOutMessage(dialog, shown, DpiOf(dialog));
      CentreOnOwner(dialog);
      SetFocus(ok);
      return FALSE;  // the focus is set
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI: laid out for that one, at the
      // place the system suggests.
      auto* shown = reinterpret_cast<DetailedMessage*>(GetWindowLongPtrW(dialog, DWLP_USER));
      if (!shown) return FALSE;
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      LayOutMessage(dialog, *shown, LOWORD(wParam));
      SetWindowPos(dialog, nullptr, suggested.left, suggested.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return TRUE;
    }
    case WM_COMMAND:
      // OK, Enter, Escape and the close button.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDOK);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void ShowMessageBox(HWND owner, const std::wstring& caption, const std::wstring& text,
                    const std::wstring& details) {
  if (!details.empty()) {
    DetailedMessage shown{text, WithCrLf(details), {}};
    // Like a message box: a caption with a close button, a fixed frame.
    constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DialogTemplate dialog(kStyle, caption);
    if (DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &dialog.header, owner,
                                DetailedMessageProc, reinterpret_cast<LPARAM>(&shown)) > 0) {
      return;
    }
  }
  MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace orvenna
