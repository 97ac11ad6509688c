#include "main_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <utility>

#include "form_texts.h"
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

// A function of a system DLL that older Windows versions or wine may lack;
// null where it is missing.
template <typename Function>
Function SystemFunction(const wchar_t* module, const char* name) {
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
  return dpi > 0 ? dpi : 96;
}

struct FontDeleter {
  void operator()(HFONT font) const { DeleteObject(font); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

int Scale(int pixelsAt96, int dpi) {
  return MulDiv(pixelsAt96, dpi, 96);
}

int MetricFor(int index, int dpi) {
  using ForDpi = int(WINAPI*)(int, UINT);
  static const auto forDpi = SystemFunction<ForDpi>(L"user32.dll", "GetSystemMetricsForDpi");
  if (forDpi) return forDpi(index, static_cast<UINT>(dpi));
  return MulDiv(GetSystemMetrics(index), dpi, SystemDpi());
}

// The outer size of a window with `style` whose client area is `client`.
SIZE OuterSize(SIZE client, DWORD style, DWORD exStyle, int dpi) {
  RECT rect{0, 0, client.cx, client.cy};
  using ForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto forDpi = SystemFunction<ForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
  if (!forDpi || !forDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi))) {
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// The dialog keeps every control where the window puts it and leaves fonts
// alone when the DPI changes: LayOut does both. Windows 10 1703 and later
// would otherwise scale the dialog by itself as well.
void TakeOverDpiChanges(HWND dialog) {
  using Behaviour = BOOL(WINAPI*)(HWND, int, int);
  constexpr int kDisableAll = 0x0001;  // DDC_DISABLE_ALL
  static const auto set = SystemFunction<Behaviour>(L"user32.dll", "SetDialogDpiChangeBehavior");
  if (set) set(dialog, kDisableAll, kDisableAll);
}

// The same for a control of the dialog: its font and place are LayOut's.
void TakeOverControlDpiChanges(HWND control) {
  using Behaviour = BOOL(WINAPI*)(HWND, int, int);
  constexpr int kDisableBoth = 0x0001 | 0x0002;  // DCDC_DISABLE_FONTUPDATE, _RELAYOUT
  static const auto set =
      SystemFunction<Behaviour>(L"user32.dll", "SetDialogControlDpiChangeBehavior");
  if (set) set(control, kDisableBoth, kDisableBoth);
}

// The progress display of a run, in twips: the text, the bar, then
// "Cancel" at the bottom right.
constexpr int kProgressWidthTwips = 6480;
constexpr int kProgressHeightTwips = 1500;
constexpr RECT kProgressTextTwips{120, 120, 6360, 600};
constexpr RECT kProgressBarTwips{120, 660, 6360, 900};
constexpr RECT kProgressCancelTwips{5145, 1020, 6360, 1395};
constexpr int kProgressTextId = 200;
constexpr int kProgressCancelId = 201;
constexpr int kProgressBarId = 202;
// The timer that calls MainForm::Tick during a run.
constexpr UINT_PTR kTickTimer = 1;

// An empty modeless dialog: a caption, a fixed dialog frame, no system menu
// and so no close, minimise or maximise button. The controls are added when
// it is made.
constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_CLIPCHILDREN;

struct alignas(4) DialogTemplate {
  DLGTEMPLATE header{kWindowStyle, 0, 0, 0, 0, 0, 0};
  WORD menu = 0;         // none
  WORD windowClass = 0;  // the dialog class
  WCHAR title[64]{};
};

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

int DpiOf(HWND hwnd) {
  using ForWindow = UINT(WINAPI*)(HWND);
  static const auto forWindow = SystemFunction<ForWindow>(L"user32.dll", "GetDpiForWindow");
  if (forWindow && hwnd) {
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
    font.lfHeight = MulDiv(font.lfHeight, dpi, SystemDpi());
    return font;
  }
  LOGFONTW font{};
  font.lfHeight = -MulDiv(8, dpi, 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  wcscpy_s(font.lfFaceName, L"MS Shell Dlg 2");
  return font;
}

SIZE TextSize(HDC dc, HFONT font, const std::wstring& text) {
  const HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  if (text.empty()) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    size.cy = metrics.tmHeight;
  } else {
    RECT rect{};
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
    if (!made) break;
    const SIZE need = TextSize(dc, made.get(), text);
    if (need.cx <= room.cx && need.cy <= room.cy) break;
    font.lfHeight += font.lfHeight < 0 ? 1 : -1;
  }
  return font;
}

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
  Font font;
};

// Lays out the message with details for `dpi`: the warning icon, the text
// beside it, the details below, OK at the bottom right; centred on its owner.
void LayOutMessage(HWND dialog, const DetailedMessage& message, int dpi) {
  const int margin = Scale(11, dpi);
  const int icon = MetricFor(SM_CXICON, dpi);
  const int width = TwipsToPixels(kClientWidthTwips, dpi);
  const int textLeft = margin + icon + margin;
  const int textWidth = width - textLeft - margin;
  const HDC dc = GetDC(dialog);
  const HGDIOBJ old = SelectObject(dc, message.font.get());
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
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(message.font.get()), FALSE);
    SetWindowPos(control, nullptr, left, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place(kMessageTextId, textLeft, margin, textWidth, textHeight);
  place(kMessageDetailsId, margin, detailsTop, width - 2 * margin, detailsHeight);
  place(IDOK, width - margin - button.cx, buttonTop, button.cx, button.cy);
  SetWindowPos(GetDlgItem(dialog, kMessageIconId), nullptr, margin, margin, icon, icon,
               SWP_NOZORDER | SWP_NOACTIVATE);

  const SIZE outer = OuterSize(client, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)),
                               static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)), dpi);
  RECT over{};
  const HWND owner = GetWindow(dialog, GW_OWNER);
  if (!owner || !GetWindowRect(owner, &over)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
  }
  SetWindowPos(dialog, nullptr, (over.left + over.right - outer.cx) / 2,
               (over.top + over.bottom - outer.cy) / 2, outer.cx, outer.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DetailedMessageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto& shown = *reinterpret_cast<DetailedMessage*>(lParam);
      const int dpi = DpiOf(dialog);
      const LOGFONTW font = DialogFont(dpi);
      shown.font.reset(CreateFontIndirectW(&font));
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
      make(WS_EX_CLIENTEDGE, WC_EDITW, shown.details.c_str(),
           WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
               ES_AUTOHSCROLL,
           kMessageDetailsId);
      const HWND ok = make(0, WC_BUTTONW, L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
      LayOutMessage(dialog, shown, dpi);
      SetFocus(ok);
      return FALSE;  // the focus is set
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
    DetailedMessage shown{text, {}, {}};
    for (const wchar_t c : details) {
      if (c == L'\n') shown.details += L'\r';
      shown.details += c;
    }
    // Like a message box: a caption with a close button, a fixed frame.
    constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DialogTemplate dialog;
    dialog.header.style = kStyle;
    wcsncpy_s(dialog.title, caption.c_str(), _TRUNCATE);
    if (DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &dialog.header, owner,
                                DetailedMessageProc, reinterpret_cast<LPARAM>(&shown)) > 0) {
      return;
    }
  }
  MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

MainWindow::MainWindow(HINSTANCE instance, std::string settingsFolder, WindowDialogs dialogs,
                       Env& env)
    : instance_(instance),
      dialogs_(std::move(dialogs)),
      form_(*this, std::move(settingsFolder), env) {
  if (!dialogs_.showOpen) dialogs_.showOpen = ShowOpenFileDialog;
  if (!dialogs_.showMessage) dialogs_.showMessage = ShowMessageBox;
}

MainWindow::~MainWindow() {
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (owner_) DestroyWindow(owner_);
}

bool MainWindow::Create() {
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                     ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&classes);

  const std::wstring caption = Widen(texts::kCaption);
  // The hidden owner: a window that is owned has no task-bar button.
  owner_ = CreateWindowExW(0, WC_STATICW, caption.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           instance_, nullptr);
  if (!owner_) return false;

  DialogTemplate dialog;
  wcsncpy_s(dialog.title, caption.c_str(), _TRUNCATE);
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
  if (progress_ && IsDialogMessageW(progress_, &msg)) return true;
  return hwnd_ && IsDialogMessageW(hwnd_, &msg);
}

INT_PTR CALLBACK MainWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
    reinterpret_cast<MainWindow*>(lParam)->hwnd_ = hwnd;
  }
  auto* window = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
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
      // or untouched), and the window closes as any other way, saving.
      if (wParam) {
        form_.StopRun();
        CloseWindow();
      }
      return TRUE;
    case WM_TIMER:
      if (wParam == kTickTimer) form_.Tick();
      return TRUE;
    case WM_SETCURSOR:
      // Busy while a run goes on; the ways out still take the mouse.
      if (!running_) return FALSE;
      SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
      SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_DPICHANGED: {
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      LayOut(LOWORD(wParam));
      if (progress_) LayOutProgress();
      SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return TRUE;
    }
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      toolTip_ = nullptr;
      progress_ = progressText_ = progressCancel_ = progressBar_ = nullptr;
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
    const HWND hwnd = CreateWindowExW(
        type.exStyle, type.name, Widen(row.caption).c_str(), WS_CHILD | shown | type.style, 0, 0, 0,
        0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlIdOf(index))), instance_,
        nullptr);
    controls_[index] = hwnd;
    TakeOverControlDpiChanges(hwnd);
    // The longest path Windows has, and more.
    if (row.kind == ControlKind::kTextBox) SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
  }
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
  const LOGFONTW dialogFont = DialogFont(dpi);
  font_.reset(CreateFontIndirectW(&dialogFont));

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
    HFONT font = font_.get();
    smaller_[i].reset();
    if (row.kind != ControlKind::kPictureButton) {
      const LOGFONTW fitting = FontThatFits(dc, dialogFont, dpi, caption, room);
      if (fitting.lfHeight != dialogFont.lfHeight) {
        smaller_[i].reset(CreateFontIndirectW(&fitting));
        if (smaller_[i]) font = smaller_[i].get();
      }
    }
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (row.kind == ControlKind::kLabel && HasAccessKey(row) && BoxBelow(row)) {
      const SIZE size = TextSize(dc, font, caption);
      place.right = place.left + size.cx;
      place.bottom = place.top + size.cy;
    }
    SetWindowPos(hwnd, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ReleaseDC(hwnd_, dc);

  // The picture grows with the DPI, pixel by pixel.
  const int picture = Scale(16, dpi);
  binoculars_.reset(static_cast<HBITMAP>(
      LoadImageW(instance_, MAKEINTRESOURCEW(IDB_BINOCULARS), IMAGE_BITMAP, picture, picture, 0)));
  for (const Control button : {Control::cmdBrowseDocFolder, Control::cmdBrowseSrcFolder}) {
    SendMessageW(control(button), BM_SETIMAGE, IMAGE_BITMAP,
                 reinterpret_cast<LPARAM>(binoculars_.get()));
  }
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

  const SIZE client{TwipsToPixels(kClientWidthTwips, dpi), TwipsToPixels(kClientHeightTwips, dpi)};
  const SIZE outer = OuterSize(client, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                               static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi);
  SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx, outer.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Where the frame the system draws differs from what it reckoned (a
  // window manager's, or one still at the old DPI), the client area is put
  // right by what it lacks.
  RECT inside{};
  GetClientRect(hwnd_, &inside);
  if (inside.right != client.cx || inside.bottom != client.cy) {
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx + client.cx - inside.right,
                 outer.cy + client.cy - inside.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(hwnd_, nullptr, TRUE);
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

void MainWindow::Destroy(WindowEnd how) {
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
  if (!progress_) {
    DialogTemplate dialog;
    wcsncpy_s(dialog.title, Widen(texts::kCaption).c_str(), _TRUNCATE);
    progress_ = CreateDialogIndirectParamW(instance_, &dialog.header, hwnd_, ProgressProc,
                                           reinterpret_cast<LPARAM>(this));
    if (!progress_) return;
    TakeOverDpiChanges(progress_);
    progressText_ = CreateWindowExW(
        0, WC_STATICW, nullptr, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
        progress_, reinterpret_cast<HMENU>(kProgressTextId), instance_, nullptr);
    progressCancel_ =
        CreateWindowExW(0, WC_BUTTONW, Widen(texts::kCancel).c_str(),
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, progress_,
                        reinterpret_cast<HMENU>(kProgressCancelId), instance_, nullptr);
    for (const HWND part : {progressText_, progressCancel_}) TakeOverControlDpiChanges(part);
    progressBar_ =
        CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, progress_,
                        reinterpret_cast<HMENU>(kProgressBarId), instance_, nullptr);
    LayOutProgress();
    ShowWindow(progress_, SW_SHOWNORMAL);
    SendMessageW(progress_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(progressCancel_), TRUE);
  }
  SetWindowTextW(progressText_, Widen(text).c_str());
  // While the units are being found the bar only shows that the run goes on.
  const bool counted = units != 0;
  const LONG_PTR style = GetWindowLongPtrW(progressBar_, GWL_STYLE);
  if (((style & PBS_MARQUEE) != 0) == counted) {
    SetWindowLongPtrW(progressBar_, GWL_STYLE,
                      counted ? style & ~PBS_MARQUEE : style | PBS_MARQUEE);
    SendMessageW(progressBar_, PBM_SETMARQUEE, !counted, 0);
  }
  if (counted) {
    const auto steps = [](size_t count) {
      return static_cast<LPARAM>(std::min<size_t>(count, INT_MAX));
    };
    SendMessageW(progressBar_, PBM_SETRANGE32, 0, steps(units));
    SendMessageW(progressBar_, PBM_SETPOS, static_cast<WPARAM>(steps(done)), 0);
  }
}

void MainWindow::LayOutProgress() {
  const auto place = [&](HWND hwnd, const RECT& twips) {
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    SetWindowPos(hwnd, nullptr, TwipsToPixels(twips.left, dpi_), TwipsToPixels(twips.top, dpi_),
                 TwipsToPixels(twips.right - twips.left, dpi_),
                 TwipsToPixels(twips.bottom - twips.top, dpi_), SWP_NOZORDER | SWP_NOACTIVATE);
  };
  place(progressText_, kProgressTextTwips);
  place(progressCancel_, kProgressCancelTwips);
  place(progressBar_, kProgressBarTwips);
  const SIZE client{TwipsToPixels(kProgressWidthTwips, dpi_),
                    TwipsToPixels(kProgressHeightTwips, dpi_)};
  const SIZE outer = OuterSize(client, static_cast<DWORD>(GetWindowLongPtrW(progress_, GWL_STYLE)),
                               static_cast<DWORD>(GetWindowLongPtrW(progress_, GWL_EXSTYLE)), dpi_);
  // Over the middle of the window.
  RECT window{};
  GetWindowRect(hwnd_, &window);
  SetWindowPos(progress_, nullptr, (window.left + window.right - outer.cx) / 2,
               (window.top + window.bottom - outer.cy) / 2, outer.cx, outer.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK MainWindow::ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
  auto* window = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      return FALSE;  // the focus goes to "Cancel" once it is made
    case WM_COMMAND:
      // "Cancel", Escape (IDCANCEL) and Enter on "Cancel".
      if (LOWORD(wParam) == kProgressCancelId || LOWORD(wParam) == IDCANCEL) {
        window->form_.Cancel();
      }
      return TRUE;
    case WM_CLOSE:  // Alt+F4 here closes the window, as there
      PostMessageW(window->hwnd_, WM_CLOSE, 0, 0);
      return TRUE;
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, TRUE);
      return TRUE;
    default:
      return FALSE;
  }
}

void MainWindow::RunEnded() {
  running_ = false;
  if (hwnd_) KillTimer(hwnd_, kTickTimer);
  if (progress_) DestroyWindow(progress_);
  progress_ = progressText_ = progressCancel_ = progressBar_ = nullptr;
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
