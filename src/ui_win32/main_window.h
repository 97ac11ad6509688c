#pragma once
// The main window on Windows, drawn with the Win32 API: a dialog with a
// fixed frame and no system menu, owned by a hidden window so that it has
// no task-bar button. It creates the controls of form_layout.h, lays them
// out for the DPI of its monitor, forwards each event to MainForm and shows
// what MainForm asks.

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "form_layout.h"
#include "main_form.h"

namespace orvenna {

// The system dialogs the window uses; each can be replaced (tests script
// them). An empty function means the system's own.
struct WindowDialogs {
  // The modal file-open dialog for `picker`, opening in `initialFolder`
  // (empty: the dialog's choice): the chosen path, nothing when cancelled.
  std::function<std::optional<std::wstring>(HWND owner, const FolderPicker& picker,
                                            const std::wstring& initialFolder)>
      showOpen;
  // A modal message box with `text` and, where there are any, the `details`
  // (lines ending in LF); returns when it is closed.
  std::function<void(HWND owner, const std::wstring& caption, const std::wstring& text,
                     const std::wstring& details)>
      showMessage;
};

// GetOpenFileNameW for `picker`: its title, its one file type, any name may
// be typed. Nothing when the user cancels or the dialog fails.
std::optional<std::wstring> ShowOpenFileDialog(HWND owner, const FolderPicker& picker,
                                               const std::wstring& initialFolder);
// A warning with an OK button: MessageBoxW where there are no details; else
// a dialog of the same kind with the details below the text, in a read-only
// box that scrolls and copies, so that it stays a few lines high whatever
// the run said.
void ShowMessageBox(HWND owner, const std::wstring& caption, const std::wstring& text,
                    const std::wstring& details);

// Identifiers of the controls of the message with details.
inline constexpr int kMessageTextId = 300;
inline constexpr int kMessageDetailsId = 301;

// How the window went away.
enum class WindowEnd {
  kOpen,    // not gone yet
  kClosed,  // closed through the unload step, which saved the folders
  kEnded,   // "Exit": gone without the unload step
};

class MainWindow final : public FormView {
 public:
  // `settingsFolder` holds settings.ini. The window is made by Create().
  MainWindow(HINSTANCE instance, std::string settingsFolder, WindowDialogs dialogs = {},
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

  MainForm& form() { return form_; }
  // The progress display of a run, while it is shown.
  HWND progress() const { return progress_; }
  HWND progressText() const { return progressText_; }
  HWND progressCancel() const { return progressCancel_; }
  HWND progressBar() const { return progressBar_; }

 private:
  struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
  };
  using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;
  struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
  };
  using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;
  struct IconDeleter {
    void operator()(HICON icon) const { DestroyIcon(icon); }
  };
  using Icon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static INT_PTR CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void LayOutProgress();
  void Command(int id);
  void CreateControls();
  void CreateToolTips();
  // Fonts, pictures, the client size and every control's place for `dpi`.
  void LayOut(int dpi);
  void Centre();
  void Destroy(WindowEnd how);

  HINSTANCE instance_;
  WindowDialogs dialogs_;
  MainForm form_;
  HWND owner_ = nullptr;
  HWND hwnd_ = nullptr;
  HWND toolTip_ = nullptr;
  HWND progress_ = nullptr;  // the progress display and its controls
  HWND progressText_ = nullptr;
  HWND progressCancel_ = nullptr;
  HWND progressBar_ = nullptr;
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

// The DPI of `hwnd`'s monitor, from GetDpiForWindow where the system has it,
// else the system's DPI.
int DpiOf(HWND hwnd);

// The system's dialog font (the message font of the non-client metrics) for
// `dpi`.
LOGFONTW DialogFont(int dpi);

// `font`, or one made smaller step by step, in which `text` drawn as a
// control draws it (the "&" of an access key aside) fits `room`; `text`
// empty: the font's line height fits. Stops at 6 points.
LOGFONTW FontThatFits(HDC dc, LOGFONTW font, int dpi, const std::wstring& text, SIZE room);

// The size of `text` drawn on one line in `font`, an access key's "&" aside.
SIZE TextSize(HDC dc, HFONT font, const std::wstring& text);

}  // namespace orvenna
