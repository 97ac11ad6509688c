#pragma once
// An empty dialog made in memory, without a resource: the windows add their
// controls themselves once it is made, and lay them out for their DPI.

#include <windows.h>

#include <cwchar>
#include <string>

namespace orvenna {

// A modeless window with a caption, a fixed dialog frame and no system menu,
// and so no close, minimise or maximise button: the main window and the
// progress display of a run.
inline constexpr DWORD kFixedDialogStyle = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_CLIPCHILDREN;

// The template of such a dialog, with no controls, no menu and the dialog
// window class. Pass &header to CreateDialogIndirectParamW or
// DialogBoxIndirectParamW.
struct alignas(4) DialogTemplate {
  // A title longer than the room is cut short.
  DialogTemplate(DWORD style, const std::wstring& caption) : header{style, 0, 0, 0, 0, 0, 0} {
    wcsncpy_s(title, caption.c_str(), _TRUNCATE);
  }

  DLGTEMPLATE header;
  WORD menu = 0;         // none
  WORD windowClass = 0;  // the dialog class
  WCHAR title[64]{};
};

// The object a dialog made with CreateDialogIndirectParamW(..., object)
// belongs to, for its dialog procedure to forward to: kept with the dialog
// at WM_INITDIALOG, where its `handle` member is given the dialog's handle.
// Null for the few messages that come before it.
template <class Window>
Window* DialogOwnerOf(HWND dialog, UINT message, LPARAM lParam, HWND Window::*handle) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    reinterpret_cast<Window*>(lParam)->*handle = dialog;
  }
  return reinterpret_cast<Window*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

}  // namespace orvenna
