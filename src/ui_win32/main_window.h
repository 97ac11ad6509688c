#pragma once
// The main window on Windows, drawn with the Win32 API: a dialog with a
// fixed frame and no system menu, owned by a hidden window so that it has
// no task-bar button. It creates the controls of form_layout.h, lays them
// out for the DPI of its monitor, forwards each event to MainForm and shows
// what MainForm asks.

#include <windows.h>

#include <array>
#include <optional>
#include <string>

#include "common_dialog.h"
#include "form_layout.h"
#include "gdi_objects.h"
#include "main_form.h"
#include "progress_window.h"

namespace orvenna {

// How the window went away.
enum class WindowEnd {
  kOpen,    // not gone yet
  kClosed,  // closed through the unload step, which saved the folders
  kEnded,   // "Exit": gone without the unload step
};

class MainWindow final : public FormView {
 public:
  // `settings` tells where settings.ini is read from and saved to. The
  // window is made by Create().
  MainWindow(HINSTANCE instance, SettingsPlaces settings, WindowDialogs dialogs = {},
             Env& env = DefaultEnv());
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window, hidden, fills the boxes from the settings file, lays
  // it out for its monitor's DPI and centres it on that monitor's work area.
  // False when the system refuses a window (GetLastError tells why).
  bool Create();
  // Shows the window and gives it the keyboard focus.
  void Show();
  // The dialog keys (Tab, Alt+F, Enter, Escape) for the window: true when
  // `msg` was handled and must not be dispatched.
  bool HandleDialogKey(MSG& msg);

  HWND hwnd() const { return hwnd_; }
  HWND owner() const { return owner_; }
  HWND control(Control id) const { return controls_[static_cast<size_t>(id)]; }
  // The DPI the window is laid out for.
  int dpi() const { return dpi_; }
  WindowEnd end() const { return end_; }

  // FormView
  std::string FolderText(FolderBox box) const override;
  void SetFolderText(FolderBox box, const std::string& text) override;
  std::optional<std::string> ShowOpen(const FolderPicker& picker,
                                      const std::string& initialFolder) override;
  void ShowMessage(const FormMessage& message) override;
  void CloseWindow() override;
  void EndProgram() override;
  void RunStarted() override;
  void ShowProgress(const std::string& text, size_t done, size_t units) override;
  void RunEnded() override;
  void TickSoon() override;

  MainForm& form() { return form_; }
  // The progress display of a run.
  const ProgressWindow& progress() const { return progress_; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // The folder boxes' own messages first: a drop of files from Explorer.
  static LRESULT CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR id, DWORD_PTR data);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Command(int id);
  void CreateControls();
  void CreateToolTips();
  // Fonts, pictures, the client size and every control's place for `dpi`.
  void LayOut(int dpi);
  // The binoculars for dpi_ in the colours of the system's theme, on both
  // browse buttons.
  void ShowPictures();
  void Centre();
  void Destroy(WindowEnd how);

  HINSTANCE instance_;
  bool comStarted_ = false;  // this window's thread joined COM, and leaves it again
  WindowDialogs dialogs_;
  MainForm form_;
  HWND owner_ = nullptr;
  HWND hwnd_ = nullptr;
  HWND toolTip_ = nullptr;
  ProgressWindow progress_;
  bool running_ = false;
  HWND focusBeforeRun_ = nullptr;
  std::array<HWND, kControls.size()> controls_{};
  int dpi_ = 96;
  WindowEnd end_ = WindowEnd::kOpen;
  Font font_;                                     // the dialog font at dpi_
  std::array<Font, kControls.size()> smaller_{};  // where a caption needs less
  Bitmap binoculars_;
  Icon bigIcon_, smallIcon_;
  std::array<std::wstring, kControls.size()> toolTips_{};
};

// The message loop of a program whose one window is `window`: runs until the
// window is gone; returns the exit code.
int RunMessageLoop(MainWindow& window);

}  // namespace orvenna
