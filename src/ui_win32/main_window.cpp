#include "main_window.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "dialog_template.h"
#include "dpi.h"
#include "form_texts.h"
#include "pictures.h"
#include "resource_ids.h"
#include "wide_text.h"

namespace orvenna {
namespace {

// Controls are numbered from here in the order of kControls; the numbers
// stay clear of IDOK and IDCANCEL, which the dialog keys Enter and Escape
// send and the window ignores.
constexpr int kFirstControlId = 100;

int ControlIdOf(size_t index) {
  return kFirstControlId + static_cast<int>(index);
}

// The timer that calls MainForm::Tick during a run, and the message that
// calls it at once when the run is over.
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMessage = WM_APP + 1;

bool HasAccessKey(const ControlSpec& row) {
  return row.caption.find('&') != std::string_view::npos;
}

// The text box that a label's access key gives the focus to: the first one
// below the label.
const ControlSpec* BoxBelow(const ControlSpec& label) {
  const ControlSpec* below = nullptr;
  for (const ControlSpec& row : kControls) {
    if (row.kind == ControlKind::kTextBox && row.top > label.top &&
        (!below || row.top < below->top)) {
      below = &row;
    }
  }
  return below;
}

// The order the controls are made in, which is the order a dialog moves the
// focus in: the table's, except that a label with an access key comes just
// before the box below it. The dialog moves the focus from such a label to
// the next control that takes it, and labels take no focus themselves, so
// the tab order of the controls that do is the table's.
std::array<size_t, kControls.size()> CreationOrder() {
  std::array<size_t, kControls.size()> order{};
  size_t next = 0;
  const auto labelFor = [](const ControlSpec& box) -> const ControlSpec* {
    for (const ControlSpec& row : kControls) {
      if (row.kind == ControlKind::kLabel && HasAccessKey(row) && BoxBelow(row) == &box) {
        return &row;
      }
    }
    return nullptr;
  };
  for (size_t i = 0; i < kControls.size(); ++i) {
    const ControlSpec& row = kControls[i];
    if (row.kind == ControlKind::kLabel && HasAccessKey(row) && BoxBelow(row)) continue;
    if (const ControlSpec* label = labelFor(row)) {
      order[next++] = static_cast<size_t>(label - kControls.data());
    }
    order[next++] = i;
  }
  return order;
}

struct ControlClass {
  const wchar_t* name;
  DWORD style;
  DWORD exStyle;
};

ControlClass ClassOf(const ControlSpec& row) {
  switch (row.kind) {
    case ControlKind::kTextBox:
      return {WC_EDITW, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::kLabel:
      // One line, as wide as its caption; a label with a tooltip takes the
      // mouse, so that the tooltip sees it.
      return {WC_STATICW, SS_LEFTNOWORDWRAP | (row.toolTip.empty() ? 0u : SS_NOTIFY), 0};
    case ControlKind::kButton:
      return {WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0};
    case ControlKind::kPictureButton:
      return {WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON | BS_BITMAP, 0};
  }
  return {WC_STATICW, 0, 0};
}

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

RECT PixelRect(const ControlSpec& row, int dpi) {
  const int left = TwipsToPixels(row.left, dpi);
  const int top = TwipsToPixels(row.top, dpi);
  return {left, top, left + TwipsToPixels(row.width, dpi), top + TwipsToPixels(row.height, dpi)};
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance, SettingsPlaces settings, WindowDialogs dialogs, Env& env)
    : instance_(instance),
      dialogs_(std::move(dialogs)),
      form_(*this, std::move(settings), env),
      progress_(instance, [this] { form_.Cancel(); }) {
  if (!dialogs_.showOpen) dialogs_.showOpen = ShowOpenFileDialog;
  if (!dialogs_.showMessage) dialogs_.showMessage = ShowMessageBox;
}

MainWindow::~MainWindow() {
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (owner_) DestroyWindow(owner_);
  if (comStarted_) CoUninitialize();
}

bool MainWindow::Create() {
  // The folder completion is a COM object of the shell's.
  comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                     ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&classes);

  const std::wstring caption = Widen(texts::kCaption);
  // The hidden owner: a window that is owned has no task-bar button.
  owner_ = CreateWindowExW(0, WC_STATICW, caption.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           instance_, nullptr);
  if (!owner_) return false;

  const DialogTemplate dialog(kFixedDialogStyle, caption);
  if (!CreateDialogIndirectParamW(instance_, &dialog.header, owner_, DialogProc,
                                  reinterpret_cast<LPARAM>(this))) {
    const DWORD error = GetLastError();
    DestroyWindow(owner_);
    owner_ = nullptr;
    SetLastError(error);
    return false;
  }
  form_.Load();
  LayOut(DpiOf(hwnd_));
  Centre();
  return true;
}

void MainWindow::Show() {
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
  SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control(Control::txtDocFolder)),
               TRUE);
  UpdateWindow(hwnd_);
}

bool MainWindow::HandleDialogKey(MSG& msg) {
  if (progress_.HandleDialogKey(msg)) return true;
  return hwnd_ && IsDialogMessageW(hwnd_, &msg);
}

INT_PTR CALLBACK MainWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* window = DialogOwnerOf(hwnd, message, lParam, &MainWindow::hwnd_);
  return window ? window->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      TakeOverDpiChanges(hwnd_);
      CreateControls();
      CreateToolTips();
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) Command(LOWORD(wParam));
      return TRUE;  // Enter and Escape (IDOK, IDCANCEL) do nothing
    case WM_CLOSE:  // Alt+F4
      // During a run the run is cancelled first; the form closes the window
      // once it has ended.
      if (form_.QueryClose()) CloseWindow();
      return TRUE;
    case WM_QUERYENDSESSION:
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_ENDSESSION:
      // The session ends: a run stops where it is (every SRC file complete
      // or untouched), and the window goes the way first chosen.
      if (wParam) form_.EndSession();
      return TRUE;
    case WM_TIMER:
      if (wParam == kTickTimer) form_.Tick();
      return TRUE;
    case kTickMessage:
      form_.Tick();
      return TRUE;
    case WM_SETCURSOR:
      // Busy while a run goes on; the ways out still take the mouse.
      if (!running_) return FALSE;
      SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
      // Another colour scheme or high contrast: the binoculars take its
      // colours, or their own again.
      ShowPictures();
      return FALSE;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETHIGHCONTRAST) ShowPictures();
      return FALSE;
    case WM_DPICHANGED: {
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      LayOut(LOWORD(wParam));
      progress_.LayOut(dpi_);
      SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return TRUE;
    }
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      toolTip_ = nullptr;
      controls_.fill(nullptr);
      return FALSE;
    default:
      return FALSE;
  }
}

void MainWindow::Command(int id) {
  const int index = id - kFirstControlId;
  if (index < 0 || static_cast<size_t>(index) >= kControls.size()) return;
  const Control clicked = kControls[static_cast<size_t>(index)].id;
  if (!IsWindowEnabled(control(clicked))) return;
  switch (clicked) {
    case Control::cmdToSrc:
      form_.ConvertToSrc();
      break;
    case Control::cmdToHtm: {
      // This one runs on the window's thread, which waits for it.
      const HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
      form_.ConvertToHtm();
      SetCursor(old);
      break;
    }
    case Control::cmdExit:
      form_.Exit();
      break;
    case Control::cmdBrowseDocFolder:
      form_.Browse(FolderBox::kDoc);
      break;
    case Control::cmdBrowseSrcFolder:
      form_.Browse(FolderBox::kSrc);
      break;
    default:
      break;
  }
}

void MainWindow::CreateControls() {
  for (const size_t index : CreationOrder()) {
    const ControlSpec& row = kControls[index];
    const ControlClass type = ClassOf(row);
    const DWORD shown = ShownAndEnabled(row.id) ? WS_VISIBLE : WS_DISABLED;
    // A picture button's text is not drawn; it is the name a screen reader
    // reads.
    const std::string_view text = row.caption.empty() ? row.accessibleName : row.caption;
    const HWND hwnd = CreateWindowExW(
        type.exStyle, type.name, Widen(text).c_str(), WS_CHILD | shown | type.style, 0, 0, 0, 0,
        hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlIdOf(index))), instance_,
        nullptr);
    controls_[index] = hwnd;
    TakeOverControlDpiChanges(hwnd);
    if (row.kind != ControlKind::kTextBox) continue;
    // The longest path Windows has, and more.
    SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
    // Folder names complete as the user types, as in the system's own
    // dialogs; the system lists them on a thread of its own.
    SHAutoComplete(hwnd, SHACF_FILESYS_DIRS);
    // A folder or file dropped from Explorer.
    DragAcceptFiles(hwnd, TRUE);
    SetWindowSubclass(hwnd, BoxProc, 0, reinterpret_cast<DWORD_PTR>(this));
  }
}

LRESULT CALLBACK MainWindow::BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR data) {
  auto* window = reinterpret_cast<MainWindow*>(data);
  switch (message) {
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(wParam);
      std::vector<std::string> items;
      if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
        std::wstring path(DragQueryFileW(drop, 0, nullptr, 0), L'\0');
        path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size() + 1)));
        items.push_back(Narrow(path));
      }
      DragFinish(drop);
      window->form_.Drop(
          hwnd == window->control(Control::txtDocFolder) ? FolderBox::kDoc : FolderBox::kSrc,
          items);
      return 0;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, BoxProc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

void MainWindow::CreateToolTips() {
  toolTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance_, nullptr);
  if (!toolTip_) return;
  for (size_t i = 0; i < kControls.size(); ++i) {
    if (kControls[i].toolTip.empty()) continue;
    toolTips_[i] = Widen(kControls[i].toolTip);
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(controls_[i]);
    tool.lpszText = toolTips_[i].data();
    SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void MainWindow::LayOut(int dpi) {
  dpi_ = dpi;
  // Each control is given its new font and picture before the old ones are
  // freed: a control must never hold a freed object, even for a moment.
  const LOGFONTW dialogFont = DialogFont(dpi);
  Font font(CreateFontIndirectW(&dialogFont));

  const HDC dc = GetDC(hwnd_);
  for (size_t i = 0; i < kControls.size(); ++i) {
    const ControlSpec& row = kControls[i];
    const HWND hwnd = controls_[i];
    RECT place = PixelRect(row, dpi);
    const std::wstring caption = Widen(row.caption);
    // The room the caption (a text box: a line of text) has in the control.
    SIZE room{place.right - place.left, place.bottom - place.top};
    switch (row.kind) {
      case ControlKind::kTextBox:
        room = {INT_MAX, room.cy - 2 * MetricFor(SM_CYEDGE, dpi) - 2 * Scale(1, dpi)};
        break;
      case ControlKind::kButton:
        room = {room.cx - 2 * Scale(4, dpi), room.cy - 2 * Scale(3, dpi)};
        break;
      case ControlKind::kLabel:
        // A folder label grows to its caption, up to the box below it and
        // that box's right edge.
        if (const ControlSpec* box = HasAccessKey(row) ? BoxBelow(row) : nullptr) {
          const RECT boxPlace = PixelRect(*box, dpi);
          room = {boxPlace.right - place.left, boxPlace.top - place.top};
        }
        break;
      case ControlKind::kPictureButton:
        break;
    }
    Font smaller;
    if (row.kind != ControlKind::kPictureButton) {
      const LOGFONTW fitting = FontThatFits(dc, dialogFont, dpi, caption, room);
      if (fitting.lfHeight != dialogFont.lfHeight) smaller.reset(CreateFontIndirectW(&fitting));
    }
    const HFONT shown = smaller ? smaller.get() : font.get();
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(shown), FALSE);
    smaller_[i] = std::move(smaller);
    if (row.kind == ControlKind::kLabel && HasAccessKey(row) && BoxBelow(row)) {
      const SIZE size = TextSize(dc, shown, caption);
      place.right = place.left + size.cx;
      place.bottom = place.top + size.cy;
    }
    SetWindowPos(hwnd, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ReleaseDC(hwnd_, dc);
  font_ = std::move(font);

  ShowPictures();
  const auto icon = [&](int width, int height) {
    return Icon(static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_ORVENNA), IMAGE_ICON,
                                              MetricFor(width, dpi), MetricFor(height, dpi), 0)));
  };
  Icon big = icon(SM_CXICON, SM_CYICON);
  Icon small = icon(SM_CXSMICON, SM_CYSMICON);
  for (const HWND window : {hwnd_, owner_}) {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  }
  bigIcon_ = std::move(big);
  smallIcon_ = std::move(small);

  SetClientSize(
      hwnd_, {TwipsToPixels(kClientWidthTwips, dpi), TwipsToPixels(kClientHeightTwips, dpi)}, dpi);
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void MainWindow::ShowPictures() {
  Bitmap binoculars = LoadBinoculars(instance_, dpi_, ButtonThemeColours());
  for (const Control button : {Control::cmdBrowseDocFolder, Control::cmdBrowseSrcFolder}) {
    SendMessageW(control(button), BM_SETIMAGE, IMAGE_BITMAP,
                 reinterpret_cast<LPARAM>(binoculars.get()));
    InvalidateRect(control(button), nullptr, TRUE);
  }
  binoculars_ = std::move(binoculars);
}

void MainWindow::Centre() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
  const RECT& work = monitor.rcWork;
  RECT window{};
  GetWindowRect(hwnd_, &window);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The first way the window goes is the one it went.
void MainWindow::Destroy(WindowEnd how) {
  if (end_ != WindowEnd::kOpen) return;
  end_ = how;
  if (hwnd_) DestroyWindow(hwnd_);
  if (owner_) DestroyWindow(owner_);
  owner_ = nullptr;
  PostQuitMessage(0);
}

void MainWindow::RunStarted() {
  running_ = true;
  // Only the ways out take input during a run: Exit here, Cancel in the
  // progress display, and closing the window.
  focusBeforeRun_ = GetFocus();
  for (size_t i = 0; i < kControls.size(); ++i) {
    if (kControls[i].id != Control::cmdExit) EnableWindow(controls_[i], FALSE);
  }
  if (!IsWindowEnabled(focusBeforeRun_) || !IsChild(hwnd_, focusBeforeRun_)) {
    SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control(Control::cmdExit)), TRUE);
  }
  SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
  SetTimer(hwnd_, kTickTimer, 100, nullptr);
}

void MainWindow::ShowProgress(const std::string& text, size_t done, size_t units) {
  progress_.Show(hwnd_, dpi_, text, done, units);
}

// From the run's thread. hwnd_ stays as it is while a run goes on: the form
// ends the window only after joining the run's thread, and the destructor
// leaves hwnd_ alone.
void MainWindow::TickSoon() {
  PostMessageW(hwnd_, kTickMessage, 0, 0);
}

void MainWindow::RunEnded() {
  running_ = false;
  if (hwnd_) KillTimer(hwnd_, kTickTimer);
  progress_.Close();
  for (size_t i = 0; i < kControls.size(); ++i) {
    EnableWindow(controls_[i], ShownAndEnabled(kControls[i].id));
  }
  if (hwnd_) {
    const HWND focus = IsWindow(focusBeforeRun_) && IsWindowEnabled(focusBeforeRun_)
                           ? focusBeforeRun_
                           : control(Control::txtDocFolder);
    SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
  }
  focusBeforeRun_ = nullptr;
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

std::string MainWindow::FolderText(FolderBox box) const {
  return Narrow(
      WindowText(control(box == FolderBox::kDoc ? Control::txtDocFolder : Control::txtSrcFolder)));
}

void MainWindow::SetFolderText(FolderBox box, const std::string& text) {
  SetWindowTextW(control(box == FolderBox::kDoc ? Control::txtDocFolder : Control::txtSrcFolder),
                 Widen(text).c_str());
}

std::optional<std::string> MainWindow::ShowOpen(const FolderPicker& picker,
                                                const std::string& initialFolder) {
  std::optional<std::wstring> chosen = dialogs_.showOpen(hwnd_, picker, Widen(initialFolder));
  if (!chosen) return std::nullopt;
  return Narrow(*chosen);
}

void MainWindow::ShowMessage(const FormMessage& message) {
  dialogs_.showMessage(hwnd_, Widen(texts::kCaption), Widen(message.plainText()),
                       Widen(message.detailsText()));
}

void MainWindow::CloseWindow() {
  form_.Unload();
  Destroy(WindowEnd::kClosed);
}

void MainWindow::EndProgram() {
  Destroy(WindowEnd::kEnded);
}

int RunMessageLoop(MainWindow& window) {
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got == -1) return 1;
    if (!window.HandleDialogKey(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

}  // namespace orvenna