#pragma once
// The progress display of a run: a small modeless dialog over the main
// window with what the run is doing, a bar of its units and "Cancel". It
// owns its window and the font it shows its text in.

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

#include "gdi_objects.h"

namespace orvenna {

class ProgressWindow {
 public:
  // `cancel` is called for "Cancel", Escape, and Enter on "Cancel".
  ProgressWindow(HINSTANCE instance, std::function<void()> cancel);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // Shows `text` and `done` of `units` (none counted yet: a bar that only
  // shows that the run goes on). The first call makes the display, owned by
  // `owner`, laid out for `dpi` over the middle of `owner`, with the focus on
  // "Cancel"; a display the system refuses shows nothing.
  void Show(HWND owner, int dpi, const std::string& text, size_t done, size_t units);
  // Lays the display out again for `dpi`, over the middle of its owner. On
  // its own the display follows the DPI of the monitor it is on.
  void LayOut(int dpi);
  // Takes the display away; nothing when there is none.
  void Close();
  // The dialog keys (Tab, Enter, Escape) for the display: true when `msg`
  // was handled and must not be dispatched.
  bool HandleDialogKey(MSG& msg);

  // The display and its controls, null while there is none.
  HWND hwnd() const { return dialog_; }
  HWND text() const { return text_; }
  HWND cancel() const { return cancelButton_; }
  HWND bar() const { return bar_; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  bool Create(HWND owner);
  // Gives the controls the dialog font for `dpi`, and them and the display
  // their sizes for it.
  void Fit(int dpi);

  HINSTANCE instance_;
  std::function<void()> cancel_;
  HWND dialog_ = nullptr;
  HWND text_ = nullptr;
  HWND cancelButton_ = nullptr;
  HWND bar_ = nullptr;
  Font font_;  // the dialog font at the display's DPI
};

}  // namespace orvenna
