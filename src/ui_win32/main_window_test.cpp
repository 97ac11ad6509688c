// The Windows window, made, driven and read back through the Win32 API. The
// tests need a window station but no screen: under wine the null display
// driver serves (scripts/test-windows sets it up), at 96 and at 144 DPI.

#include "main_window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "form_texts.h"
#include "gate_env.h"
#include "test_support.h"
#include "wide_text.h"

namespace orvenna {
namespace {

using testing::Exists;
using testing::GateEnv;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

std::wstring W(std::string_view text) {
  return Widen(text);
}

std::wstring TextOf(HWND hwnd) {
  wchar_t text[1024] = L"";
  GetWindowTextW(hwnd, text, static_cast<int>(std::size(text)));
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = L"";
  GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
  return name;
}

// A control's place in its parent's client area.
RECT PlaceOf(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

SIZE ClientSize(HWND hwnd) {
  RECT rect{};
  GetClientRect(hwnd, &rect);
  return {rect.right, rect.bottom};
}

std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

LOGFONTW FontOf(HWND hwnd) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof(font), &font);
  return font;
}

// Every control's place in pixels (left, top, width, height) at 96 and at
// 144 DPI, worked out by hand from the twips; the folder labels' sizes come
// from their captions and are checked apart.
struct Place {
  Control id;
  RECT at96, at144;
};
constexpr RECT R(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}
const Place kPlaces[] = {
    {Control::txtDocFolder, R(8, 24, 489, 23), R(12, 36, 734, 35)},
    {Control::lblDocFolder, R(8, 8, 0, 0), R(12, 12, 0, 0)},
    {Control::cmdBrowseDocFolder, R(504, 24, 33, 25), R(756, 36, 50, 38)},
    {Control::lblInfo, R(12, 156, 185, 17), R(18, 234, 278, 26)},
    {Control::cmdToSrc, R(356, 120, 181, 25), R(534, 180, 272, 38)},
    {Control::cmdToHtm, R(168, 120, 181, 25), R(252, 180, 272, 38)},
    {Control::cmdExit, R(356, 148, 181, 25), R(534, 222, 272, 38)},
    {Control::cmdBrowseSrcFolder, R(504, 68, 33, 25), R(756, 102, 50, 38)},
    {Control::txtSrcFolder, R(8, 68, 489, 23), R(12, 102, 734, 35)},
    {Control::lblSrcFolder, R(8, 52, 0, 0), R(12, 78, 0, 0)},
};
constexpr SIZE kClient96{550, 180};
constexpr SIZE kClient144{825, 270};

bool IsFolderLabel(Control id) {
  return id == Control::lblDocFolder || id == Control::lblSrcFolder;
}

// The first window of this thread that `owner` owns, of window class
// `windowClass`, and visible where `visibleOnly`; null when there is none.
HWND OwnedWindow(HWND owner, std::wstring_view windowClass, bool visibleOnly) {
  struct Search {
    HWND owner;
    std::wstring_view windowClass;
    bool visibleOnly;
    HWND found;
  } search{owner, windowClass, visibleOnly, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(param);
        if ((!s.visibleOnly || IsWindowVisible(hwnd)) && ClassOf(hwnd) == s.windowClass &&
            GetWindow(hwnd, GW_OWNER) == s.owner) {
          s.found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The tooltip control of the window: a tooltip window that it owns.
HWND ToolTipOf(HWND window) {
  return OwnedWindow(window, TOOLTIPS_CLASSW, false);
}

// The tooltip text of `control`, nothing when it has none.
std::optional<std::wstring> ToolTipText(HWND toolTip, HWND window, HWND control) {
  wchar_t text[256] = L"";
  TOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = window;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  if (!SendMessageW(toolTip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) {
    return std::nullopt;
  }
  tool.lpszText = text;
  SendMessageW(toolTip, TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&tool));
  return std::wstring(text);
}

INPUT Key(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

// Opens the window on a settings folder of its own, with dialogs that answer
// from a script and record what they were asked.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    dialogs.showOpen = [this](HWND owner, const FolderPicker& picker,
                              const std::wstring& initialFolder) {
      asked.emplace_back(picker, initialFolder);
      EXPECT_EQ(owner, window->hwnd());
      if (answers.empty()) {
        ADD_FAILURE() << "an unexpected file-open dialog";
        return std::optional<std::wstring>();
      }
      std::optional<std::wstring> answer = answers.front();
      answers.pop_front();
      return answer;
    };
    dialogs.showMessage = [this](HWND owner, const std::wstring& caption, const std::wstring& text,
                                 const std::wstring& details) {
      EXPECT_EQ(owner, window->hwnd());
      EXPECT_EQ(caption, L"Orvenna 2.0");
      messages.push_back(text);
      messageDetails.push_back(details);
      openAtMessage.push_back(IsWindowVisible(owner) != FALSE);
    };
  }

  void Open(Env& env = DefaultEnv()) {
    window = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), settings.path(), dialogs, env);
    ASSERT_TRUE(window->Create()) << GetLastError();
    window->Show();
    Pump();
  }

  HWND Get(Control id) const { return window->control(id); }
  std::string SettingsFile() const { return settings / "settings.ini"; }

  // Handles every message queued for the test's thread, as the program's
  // loop does; input sent a moment ago is waited for briefly.
  void Pump() {
    for (int round = 0; round < 3; ++round) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          quit = true;
          continue;
        }
        if (!window->HandleDialogKey(msg)) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
      }
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
  }

  // Handles messages, as the program's loop does, until `done` holds or ten
  // seconds have passed (a run converts on a thread of its own; the window
  // hears of its end from a timer).
  void PumpUntil(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      Pump();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }

  // Presses the keys together, in order, and lets them go in reverse.
  void Press(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (const WORD key : keys) inputs.push_back(Key(key, false));
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
      inputs.push_back(Key(*key, true));
    }
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
              inputs.size());
    Pump();
  }

  // Types `text` as a keyboard would, into the control that has the focus.
  void Type(const std::wstring& text) {
    std::vector<INPUT> inputs;
    for (const wchar_t c : text) {
      for (const bool up : {false, true}) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wScan = c;
        input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
        inputs.push_back(input);
      }
    }
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
              inputs.size());
    Pump();
  }

  void Click(Control id) {
    SendMessageW(Get(id), BM_CLICK, 0, 0);
    Pump();
  }

  void Focus(Control id) {
    SendMessageW(window->hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Get(id)), TRUE);
    Pump();
  }

  // The control that has the focus, by its place in kControls; -1: another.
  int Focused() const {
    const HWND focus = GetFocus();
    for (size_t i = 0; i < kControls.size(); ++i) {
      if (Get(kControls[i].id) == focus) return static_cast<int>(i);
    }
    return -1;
  }

  // Sets both boxes as the user would see them typed.
  void SetBoxes(const std::string& doc, const std::string& src) {
    SetWindowTextW(Get(Control::txtDocFolder), W(doc).c_str());
    SetWindowTextW(Get(Control::txtSrcFolder), W(src).c_str());
  }

  TempDir settings;
  WindowDialogs dialogs;
  std::deque<std::optional<std::wstring>> answers;  // nothing: cancelled
  std::vector<std::pair<FolderPicker, std::wstring>> asked;
  std::vector<std::wstring> messages;
  std::vector<std::wstring> messageDetails;  // of each message
  std::vector<bool> openAtMessage;
  bool quit = false;
  std::unique_ptr<MainWindow> window;
};

// scripts/test-windows runs the tests at 96 and at 144 DPI and says which
// in ORVENNA_EXPECT_DPI, so that a prefix left at another DPI cannot pass
// for either.
TEST_F(WindowTest, RunsAtTheDpiTheScriptSet) {
  Open();
  const char* expected = std::getenv("ORVENNA_EXPECT_DPI");
  if (!expected)
    GTEST_SKIP() << "ORVENNA_EXPECT_DPI is not set; the window is at " << window->dpi();
  EXPECT_EQ(window->dpi(), std::atoi(expected));
}

// Every control at its twips converted for the DPI; the folder labels as
// large as their captions; the client area 8250 x 2700 twips.
void ExpectLayout(const MainWindow& window, int dpi) {
  ASSERT_TRUE(dpi == 96 || dpi == 144) << "no table for " << dpi << " DPI";
  EXPECT_EQ(window.dpi(), dpi);
  const SIZE client = ClientSize(window.hwnd());
  const SIZE expectedClient = dpi == 96 ? kClient96 : kClient144;
  EXPECT_EQ(client.cx, expectedClient.cx);
  EXPECT_EQ(client.cy, expectedClient.cy);
  const HDC dc = GetDC(window.hwnd());
  for (const Place& place : kPlaces) {
    const HWND hwnd = window.control(place.id);
    RECT expected = dpi == 96 ? place.at96 : place.at144;
    if (IsFolderLabel(place.id)) {
      const SIZE text = TextSize(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)),
                                 W(SpecOf(place.id).caption));
      EXPECT_GT(text.cx, 0);
      expected.right = expected.left + text.cx;
      expected.bottom = expected.top + text.cy;
    }
    EXPECT_EQ(Describe(PlaceOf(hwnd)), Describe(expected)) << SpecOf(place.id).name;
  }
  ReleaseDC(window.hwnd(), dc);
}

TEST_F(WindowTest, ControlsStandAtTheirTwipsForTheDpi) {
  Open();
  ExpectLayout(*window, window->dpi());
}

// Moving to a monitor of another DPI lays the window out again there, with
// the dialog font of that DPI, at the place the system suggests.
TEST_F(WindowTest, DpiChangeLaysTheWindowOutAgain) {
  Open();
  const int first = window->dpi();
  const int other = first == 96 ? 144 : 96;
  RECT suggested{40, 30, 40 + 900, 30 + 400};
  SendMessageW(window->hwnd(), WM_DPICHANGED, MAKEWPARAM(other, other),
               reinterpret_cast<LPARAM>(&suggested));
  ExpectLayout(*window, other);
  RECT frame{};
  GetWindowRect(window->hwnd(), &frame);
  EXPECT_EQ(frame.left, 40);
  EXPECT_EQ(frame.top, 30);
  EXPECT_EQ(FontOf(Get(Control::cmdExit)).lfHeight, DialogFont(other).lfHeight);
  BITMAP picture{};
  GetObjectW(reinterpret_cast<HBITMAP>(
                 SendMessageW(Get(Control::cmdBrowseDocFolder), BM_GETIMAGE, IMAGE_BITMAP, 0)),
             sizeof(picture), &picture);
  EXPECT_EQ(picture.bmWidth, other == 96 ? 16 : 24);

  SendMessageW(window->hwnd(), WM_DPICHANGED, MAKEWPARAM(first, first),
               reinterpret_cast<LPARAM>(&suggested));
  ExpectLayout(*window, first);
}

// The system's dialog font for the DPI everywhere (the captions fit it
// here), and every caption inside its control.
TEST_F(WindowTest, CaptionsUseTheDialogFontAndFit) {
  Open();
  const LOGFONTW dialogFont = DialogFont(window->dpi());
  const HDC dc = GetDC(window->hwnd());
  for (const ControlSpec& row : kControls) {
    const HWND hwnd = Get(row.id);
    const LOGFONTW font = FontOf(hwnd);
    EXPECT_EQ(std::wstring(font.lfFaceName), std::wstring(dialogFont.lfFaceName)) << row.name;
    EXPECT_EQ(font.lfHeight, dialogFont.lfHeight) << row.name;
    if (row.caption.empty()) continue;
    const SIZE text =
        TextSize(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), W(row.caption));
    const SIZE room = ClientSize(hwnd);
    EXPECT_LE(text.cx, room.cx) << row.name;
    EXPECT_LE(text.cy, room.cy) << row.name;
  }
  ReleaseDC(window->hwnd(), dc);
}

// A caption too large for its room gets a smaller font, down to 6 points;
// one that fits keeps the font.
TEST(FontThatFitsTest, ShrinksUntilTheTextFits) {
  const HDC dc = GetDC(nullptr);
  const LOGFONTW base = DialogFont(96);
  const std::wstring caption = L"Convert from HTM to SRC";
  using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, decltype(&DeleteObject)>;
  const auto sizeIn = [&](const LOGFONTW& font) {
    const Font made(CreateFontIndirectW(&font), &DeleteObject);
    return TextSize(dc, made.get(), caption);
  };
  const SIZE full = sizeIn(base);

  EXPECT_EQ(FontThatFits(dc, base, 96, caption, full).lfHeight, base.lfHeight);

  const SIZE narrower{full.cx * 3 / 4, full.cy};
  const LOGFONTW smaller = FontThatFits(dc, base, 96, caption, narrower);
  EXPECT_LT(std::abs(smaller.lfHeight), std::abs(base.lfHeight));
  EXPECT_LE(sizeIn(smaller).cx, narrower.cx);
  EXPECT_EQ(std::wstring(smaller.lfFaceName), std::wstring(base.lfFaceName));

  const LOGFONTW smallest = FontThatFits(dc, base, 96, caption, SIZE{1, 1});
  EXPECT_EQ(std::abs(smallest.lfHeight), 8);  // 6 points at 96 DPI
  ReleaseDC(nullptr, dc);
}

// A fixed dialog frame with a caption and nothing to close, minimise or
// maximise it; owned by a hidden window, so not in the task bar; centred on
// the work area; the program's icon in both sizes.
TEST_F(WindowTest, FrameOwnerPlaceAndIcon) {
  Open();
  const HWND hwnd = window->hwnd();
  EXPECT_EQ(TextOf(hwnd), L"Orvenna 2.0");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
  EXPECT_FALSE(style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CHILD));
  EXPECT_FALSE(exStyle & (WS_EX_APPWINDOW | WS_EX_TOOLWINDOW));
  EXPECT_TRUE(IsWindowVisible(hwnd));

  const HWND owner = GetWindow(hwnd, GW_OWNER);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner, window->owner());
  EXPECT_FALSE(IsWindowVisible(owner));
  EXPECT_EQ(GetParent(owner), nullptr);

  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONULL), &monitor));
  const RECT& work = monitor.rcWork;
  RECT frame{};
  GetWindowRect(hwnd, &frame);
  EXPECT_LE(std::abs((frame.left - work.left) - (work.right - frame.right)), 1);
  EXPECT_LE(std::abs((frame.top - work.top) - (work.bottom - frame.bottom)), 1);

  for (const auto& [which, metric] : {std::pair{ICON_BIG, SM_CXICON}, {ICON_SMALL, SM_CXSMICON}}) {
    const auto icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, which, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    GetObjectW(info.hbmColor, sizeof(colour), &colour);
    EXPECT_EQ(colour.bmWidth, GetSystemMetrics(metric));  // the window is at the system's DPI
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
}

// Each control's kind, caption, state and tooltip.
TEST_F(WindowTest, ControlsShowTheirCaptionsStatesAndToolTips) {
  Open();
  const HWND toolTip = ToolTipOf(window->hwnd());
  ASSERT_NE(toolTip, nullptr);
  EXPECT_EQ(SendMessageW(toolTip, TTM_GETTOOLCOUNT, 0, 0), 3);
  for (const ControlSpec& row : kControls) {
    const HWND hwnd = Get(row.id);
    ASSERT_NE(hwnd, nullptr) << row.name;
    const wchar_t* expectedClass = row.kind == ControlKind::kTextBox ? L"Edit"
                                   : row.kind == ControlKind::kLabel ? L"Static"
                                                                     : L"Button";
    EXPECT_EQ(_wcsicmp(ClassOf(hwnd).c_str(), expectedClass), 0) << row.name;
    if (row.kind != ControlKind::kTextBox) {
      EXPECT_EQ(TextOf(hwnd), W(row.caption)) << row.name;
    }
    const bool shown = row.id != Control::cmdToHtm;
    EXPECT_EQ(IsWindowVisible(hwnd) != FALSE, shown) << row.name;
    EXPECT_EQ(IsWindowEnabled(hwnd) != FALSE, shown) << row.name;
    const std::optional<std::wstring> tip = ToolTipText(toolTip, window->hwnd(), hwnd);
    if (row.toolTip.empty()) {
      EXPECT_FALSE(tip) << row.name;
    } else {
      EXPECT_EQ(tip.value_or(L"(none)"), W(row.toolTip)) << row.name;
    }
  }
  EXPECT_EQ(TextOf(Get(Control::lblDocFolder)), L"&Folder with HTM files (source):");
  EXPECT_EQ(TextOf(Get(Control::cmdToSrc)), L"Convert from HTM to SRC");

  for (const Control button : {Control::cmdBrowseDocFolder, Control::cmdBrowseSrcFolder}) {
    EXPECT_TRUE(GetWindowLongPtrW(Get(button), GWL_STYLE) & BS_BITMAP);
    const auto picture =
        reinterpret_cast<HBITMAP>(SendMessageW(Get(button), BM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_NE(picture, nullptr);
    BITMAP bitmap{};
    GetObjectW(picture, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, MulDiv(16, window->dpi(), 96));
    // The binoculars: black on light grey, in the top left corner grey.
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, picture);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(192, 192, 192));
    const int scale = bitmap.bmWidth;
    EXPECT_EQ(GetPixel(dc, 2 * scale / 16, 2 * scale / 16), RGB(0, 0, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
  }
}

// Tab and Shift+Tab move through the controls that take the focus, in the
// table's order; Alt+F moves to the box below the next folder label after
// the focus, as a dialog does for a shared access key; Escape does nothing.
TEST_F(WindowTest, TabAltFAndEscape) {
  Open();
  const auto at = [](Control id) { return static_cast<int>(id); };
  EXPECT_EQ(Focused(), at(Control::txtDocFolder));
  const Control order[] = {
      Control::cmdBrowseDocFolder, Control::cmdToSrc,     Control::cmdExit,
      Control::cmdBrowseSrcFolder, Control::txtSrcFolder, Control::txtDocFolder};
  for (const Control next : order) {
    Press({VK_TAB});
    EXPECT_EQ(Focused(), at(next)) << SpecOf(next).name;
  }
  Press({VK_SHIFT, VK_TAB});
  EXPECT_EQ(Focused(), at(Control::txtSrcFolder));
  Press({VK_SHIFT, VK_TAB});
  EXPECT_EQ(Focused(), at(Control::cmdBrowseSrcFolder));

  const struct {
    Control from, to;
  } altF[] = {
      {Control::txtDocFolder, Control::txtSrcFolder},
      {Control::txtSrcFolder, Control::txtDocFolder},
      {Control::cmdBrowseDocFolder, Control::txtSrcFolder},
      {Control::cmdExit, Control::txtSrcFolder},
  };
  for (const auto& step : altF) {
    Focus(step.from);
    Press({VK_MENU, 'F'});
    EXPECT_EQ(Focused(), at(step.to)) << "from " << SpecOf(step.from).name;
  }

  Focus(Control::cmdToSrc);
  Press({VK_ESCAPE});
  Focus(Control::txtDocFolder);
  Press({VK_ESCAPE});
  EXPECT_EQ(Focused(), at(Control::txtDocFolder));
  EXPECT_EQ(window->end(), WindowEnd::kOpen);
  EXPECT_TRUE(IsWindowVisible(window->hwnd()));
  EXPECT_FALSE(quit);
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(Exists(SettingsFile()));
}

// Enter presses the button that has the focus, and nothing in a text box.
TEST_F(WindowTest, EnterPressesTheFocusedButton) {
  Open();
  Press({VK_RETURN});
  EXPECT_EQ(window->end(), WindowEnd::kOpen);
  EXPECT_TRUE(asked.empty());

  answers.push_back(std::nullopt);
  Focus(Control::cmdBrowseSrcFolder);
  Press({VK_RETURN});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first.filterPattern, "QVZ_DOCUMENTATION.HTM");

  Focus(Control::txtSrcFolder);
  Press({VK_RETURN});
  EXPECT_EQ(asked.size(), 1u);

  Focus(Control::cmdExit);
  Press({VK_RETURN});
  EXPECT_EQ(window->end(), WindowEnd::kEnded);
  EXPECT_TRUE(quit);
}

// The boxes show what the settings file holds, in any script.
TEST_F(WindowTest, LoadFillsTheBoxes) {
  const struct {
    const char* file;  // nullptr: no file
    const char* doc;
    const char* src;
  } cases[] = {
      {nullptr, "", ""},
      {"C:\\Docs\r\nD:\\Src\r\n", "C:\\Docs", "D:\\Src"},
      {"only\r\n", "only", ""},
      {"\r\nsecond\r\n", "", "second"},
      {" C:\\Kühlung \r\nC:\\Ünits\\日本\r\nthird\r\n", " C:\\Kühlung ", "C:\\Ünits\\日本"},
  };
  for (const auto& c : cases) {
    if (c.file) WriteFile(SettingsFile(), c.file);
    Open();
    EXPECT_EQ(TextOf(Get(Control::txtDocFolder)), W(c.doc)) << (c.file ? c.file : "no file");
    EXPECT_EQ(TextOf(Get(Control::txtSrcFolder)), W(c.src)) << (c.file ? c.file : "no file");
    window.reset();
  }
}

// "Exit" ends the program at once: what was typed is not saved.
TEST_F(WindowTest, ExitSavesNothing) {
  WriteFile(SettingsFile(), "old doc\r\nold src\r\n");
  Open();
  Type(L"typed");  // over the box's text, which the focus selected
  EXPECT_EQ(TextOf(Get(Control::txtDocFolder)), L"typed");
  Click(Control::cmdExit);
  EXPECT_EQ(window->end(), WindowEnd::kEnded);
  EXPECT_TRUE(quit);
  EXPECT_FALSE(IsWindow(window->owner()));
  EXPECT_EQ(window->hwnd(), nullptr);
  EXPECT_EQ(ReadFile(SettingsFile()), "old doc\r\nold src\r\n");
}

// "Convert from HTM to SRC" writes the SRC files, then the window closes
// and the folders are saved.
TEST_F(WindowTest, ConvertWritesSrcFilesClosesAndSaves) {
  TempDir doc, src;
  WriteFile(doc / "Pump_Main.htm", "<p>pump</p>\r\n");
  WriteFile(doc / "Kühlung_Main.htm", "<p>cool</p>\r\n");
  Open();
  SetBoxes(doc.path(), src.path());
  Focus(Control::cmdToSrc);
  Press({VK_SPACE});
  PumpUntil([&] { return quit; });
  EXPECT_TRUE(Exists(src / "PUMP.SRC"));
  EXPECT_TRUE(Exists(src / "KÜHLUNG.SRC"));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(window->end(), WindowEnd::kClosed);
  EXPECT_TRUE(quit);
  EXPECT_EQ(ReadFile(SettingsFile()), doc.path() + "\r\n" + src.path() + "\r\n");
}

// A run that fails tells what failed, in the form's words, and the window
// stays open with the folders unsaved.
TEST_F(WindowTest, AFailureKeepsTheWindowOpenWithTheFormsMessage) {
  TempDir src;
  const std::string missing = src / "no such folder";
  Open();
  SetBoxes(missing, src.path());
  Click(Control::cmdToSrc);
  PumpUntil([&] { return !messages.empty(); });
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind(W(texts::kNothingConverted), 0), 0u) << Narrow(messages[0]);
  EXPECT_NE(messages[0].find(W(missing)), std::wstring::npos) << Narrow(messages[0]);
  EXPECT_NE(messageDetails[0].find(W(missing)), std::wstring::npos) << Narrow(messageDetails[0]);
  EXPECT_EQ(openAtMessage, std::vector<bool>{true});
  EXPECT_EQ(window->end(), WindowEnd::kOpen);
  EXPECT_TRUE(IsWindowVisible(window->hwnd()));
  EXPECT_FALSE(quit);
  EXPECT_FALSE(Exists(SettingsFile()));
}

// During a run only the ways out take input: Exit, closing, and the
// progress display's "Cancel", which has the focus and which Escape presses.
// When the run is over the window takes input again where it left off.
TEST_F(WindowTest, ARunShowsProgressAndCancelStopsIt) {
  TempDir doc, src;
  for (const char* unit : {"A", "B", "C"}) WriteFile(doc / (std::string(unit) + "_Main.htm"), "x");
  GateEnv gate("C_Main.htm");
  Open(gate);
  window->form().setProgressDelay(std::chrono::milliseconds(0));
  SetBoxes(doc.path(), src.path());
  Focus(Control::cmdToSrc);
  Press({VK_SPACE});
  gate.WaitUntilReached();
  PumpUntil([&] { return window->progress() != nullptr; });
  ASSERT_NE(window->progress(), nullptr);
  for (const ControlSpec& row : kControls) {
    EXPECT_EQ(IsWindowEnabled(Get(row.id)) != FALSE, row.id == Control::cmdExit) << row.name;
  }
  EXPECT_TRUE(IsWindowVisible(window->progress()));
  EXPECT_EQ(GetWindow(window->progress(), GW_OWNER), window->hwnd());
  EXPECT_EQ(TextOf(window->progress()), L"Orvenna 2.0");
  EXPECT_EQ(TextOf(window->progressCancel()), L"Cancel");
  // Three units found, two of them done or going.
  PumpUntil(
      [&] { return TextOf(window->progressText()).find(L" of 3 units") != std::wstring::npos; });
  EXPECT_NE(TextOf(window->progressText()).find(L" of 3 units"), std::wstring::npos)
      << Narrow(TextOf(window->progressText()));
  EXPECT_EQ(SendMessageW(window->progressBar(), PBM_GETRANGE, FALSE, 0), 3);
  EXPECT_LT(SendMessageW(window->progressBar(), PBM_GETPOS, 0, 0), 3);
  EXPECT_FALSE(GetWindowLongPtrW(window->progressBar(), GWL_STYLE) & PBS_MARQUEE);
  EXPECT_EQ(GetFocus(), window->progressCancel());

  Press({VK_ESCAPE});
  gate.Release();
  PumpUntil([&] { return !messages.empty(); });
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind(L"The conversion was cancelled: ", 0), 0u) << Narrow(messages[0]);
  EXPECT_EQ(window->progress(), nullptr);
  for (const ControlSpec& row : kControls) {
    EXPECT_EQ(IsWindowEnabled(Get(row.id)) != FALSE, row.id != Control::cmdToHtm) << row.name;
  }
  EXPECT_EQ(Focused(), static_cast<int>(Control::cmdToSrc));
  EXPECT_FALSE(Exists(src / "C.SRC"));
  EXPECT_EQ(window->end(), WindowEnd::kOpen);
  EXPECT_FALSE(Exists(SettingsFile()));
}

// "Exit" during a run ends the program once the run has stopped, without
// saving; Alt+F4 closes the window then, saving.
TEST_F(WindowTest, ExitAndAltF4DuringARun) {
  TempDir doc;
  for (const char* unit : {"A", "B", "C"}) WriteFile(doc / (std::string(unit) + "_Main.htm"), "x");
  for (const bool exit : {true, false}) {
    TempDir src;
    GateEnv gate("C_Main.htm");
    Open(gate);
    SetBoxes(doc.path(), src.path());
    Click(Control::cmdToSrc);
    gate.WaitUntilReached();
    if (exit) {
      Click(Control::cmdExit);
    } else {
      Press({VK_MENU, VK_F4});
    }
    EXPECT_EQ(window->end(), WindowEnd::kOpen) << "the run goes on to the end of its unit";
    gate.Release();
    PumpUntil([&] { return quit; });
    EXPECT_EQ(window->end(), exit ? WindowEnd::kEnded : WindowEnd::kClosed);
    EXPECT_FALSE(Exists(src / "C.SRC"));
    EXPECT_EQ(Exists(SettingsFile()), !exit);
    EXPECT_TRUE(messages.empty());
    window.reset();
    quit = false;
  }
}

// Alt+F4 and the end of the Windows session close the window through the
// unload step, which saves the folders.
TEST_F(WindowTest, AltF4Saves) {
  Open();
  Type(L"C:\\typed");
  Press({VK_MENU, VK_F4});
  EXPECT_EQ(window->end(), WindowEnd::kClosed);
  EXPECT_TRUE(quit);
  EXPECT_EQ(ReadFile(SettingsFile()), "C:\\typed\r\n\r\n");
}

TEST_F(WindowTest, EndOfSessionSaves) {
  Open();
  SetBoxes("C:\\doc", "C:\\src");
  EXPECT_TRUE(SendMessageW(window->hwnd(), WM_QUERYENDSESSION, 0, 0));
  SendMessageW(window->hwnd(), WM_ENDSESSION, FALSE, 0);  // another program said no
  EXPECT_EQ(window->end(), WindowEnd::kOpen);
  EXPECT_FALSE(Exists(SettingsFile()));
  SendMessageW(window->hwnd(), WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(window->end(), WindowEnd::kClosed);
  EXPECT_EQ(ReadFile(SettingsFile()), "C:\\doc\r\nC:\\src\r\n");
}

// A save that fails is told before the window goes.
TEST_F(WindowTest, AFailedSaveIsTold) {
  WriteFile(settings / "blocker", "");
  window = std::make_unique<MainWindow>(GetModuleHandleW(nullptr), settings / "blocker", dialogs);
  ASSERT_TRUE(window->Create());
  window->Show();
  SendMessageW(window->hwnd(), WM_CLOSE, 0, 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind(W(texts::kNotSaved), 0), 0u) << Narrow(messages[0]);
  EXPECT_EQ(openAtMessage, std::vector<bool>{true});
  EXPECT_EQ(window->end(), WindowEnd::kClosed);
}

// Each browse button asks its own marker file, opening in the box's folder
// where that exists; the chosen file's folder goes into the box, and a
// cancelled dialog keeps it.
TEST_F(WindowTest, BrowseButtonsAskForTheirMarkerFiles) {
  TempDir folder;
  Open();
  SetBoxes(folder.path(), "C:\\no\\such\\folder");
  answers = {L"C:\\Proj\\Doc\\DOC_QVZ_InitialisationLibrary_Main.htm", L"D:\\QVZ_DOCUMENTATION.HTM",
             std::nullopt, L"C:\\Proj\\other.htm"};
  Click(Control::cmdBrowseDocFolder);
  Click(Control::cmdBrowseSrcFolder);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].first.title, "Select folder with DOC files");
  EXPECT_EQ(asked[0].first.filterName, "DOC_QVZ_InitialisationLibrary_Main.htm");
  EXPECT_EQ(asked[0].first.filterPattern, "DOC_QVZ_InitialisationLibrary_Main.htm");
  EXPECT_EQ(asked[0].second, W(folder.path()));
  EXPECT_EQ(asked[1].first.title, "Select folder with DOC files");
  EXPECT_EQ(asked[1].first.filterPattern, "QVZ_DOCUMENTATION.HTM");
  EXPECT_EQ(asked[1].second, L"");  // no such folder: the dialog's own choice
  EXPECT_EQ(TextOf(Get(Control::txtDocFolder)), L"C:\\Proj\\Doc");
  EXPECT_EQ(TextOf(Get(Control::txtSrcFolder)), L"D:");

  Click(Control::cmdBrowseDocFolder);  // cancelled
  EXPECT_EQ(TextOf(Get(Control::txtDocFolder)), L"C:\\Proj\\Doc");
  Click(Control::cmdBrowseDocFolder);  // another file typed
  EXPECT_EQ(TextOf(Get(Control::txtDocFolder)), L"");
  EXPECT_EQ(window->end(), WindowEnd::kOpen);
}

// A system dialog driven as a user would, from a timer that fires in the
// dialog's own message loop: `act` is called once with the dialog, once one
// owned by `owner` shows.
struct DialogDriver {
  HWND owner = nullptr;
  std::function<void(HWND dialog)> act;
  bool done = false;
};
DialogDriver* driver = nullptr;

// A system dialog (a message box, the file-open dialog) shown over `owner`.
HWND FindDialogOwnedBy(HWND owner) {
  return OwnedWindow(owner, L"#32770", true);
}

void CALLBACK DriveDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  if (!driver || driver->done) return;
  const HWND dialog = FindDialogOwnedBy(driver->owner);
  if (!dialog) return;
  driver->done = true;
  KillTimer(nullptr, timer);
  driver->act(dialog);
}

// Drives the next dialog that `window` shows while `run` runs.
bool DriveNextDialog(HWND window, std::function<void(HWND)> act, const std::function<void()>& run) {
  DialogDriver drive{window, std::move(act)};
  driver = &drive;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveDialog);
  run();
  KillTimer(nullptr, timer);
  driver = nullptr;
  return drive.done;
}

// The system's file-open dialog has the picker's title, offers its one file
// type, opens in the box's folder, and the name typed into it gives the box
// its folder.
TEST_F(WindowTest, TheSystemsFileDialogPicksAFolder) {
  dialogs.showOpen = nullptr;  // the real one
  TempDir doc;
  WriteFile(doc / "DOC_QVZ_InitialisationLibrary_Main.htm", "");
  Open();
  SetBoxes(doc.path(), "");
  std::wstring title, folder, filter;
  const std::wstring typed = W(doc / "doc_qvz_initialisationlibrary_main.htm");
  const bool driven = DriveNextDialog(
      window->hwnd(),
      [&](HWND dialog) {
        title = TextOf(dialog);
        wchar_t text[MAX_PATH] = L"";
        SendMessageW(dialog, CDM_GETFOLDERPATH, std::size(text), reinterpret_cast<LPARAM>(text));
        folder = text;
        text[0] = L'\0';
        SendDlgItemMessageW(
            dialog, cmb1, CB_GETLBTEXT,
            static_cast<WPARAM>(SendDlgItemMessageW(dialog, cmb1, CB_GETCURSEL, 0, 0)),
            reinterpret_cast<LPARAM>(text));
        filter = text;
        SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(typed.c_str()));
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
      },
      [&] { Click(Control::cmdBrowseDocFolder); });
  ASSERT_TRUE(driven);
  EXPECT_EQ(title, L"Select folder with DOC files");
  EXPECT_EQ(_wcsicmp(folder.c_str(), W(doc.path()).c_str()), 0) << Narrow(folder);
  EXPECT_EQ(filter, L"DOC_QVZ_InitialisationLibrary_Main.htm");
  EXPECT_EQ(TextOf(Get(Control::txtDocFolder)), W(doc.path()));
  EXPECT_EQ(window->end(), WindowEnd::kOpen);
}

// A message without details is the system's message box; one with details
// shows them below the text in a read-only box, whose lines end as an edit
// box wants them. Both under the window's caption, the window open behind.
TEST_F(WindowTest, TheMessageBoxesShowTheFormsMessage) {
  dialogs.showMessage = nullptr;  // the real ones
  TempDir src;
  const std::string missing = src / "no such folder";
  Open();
  struct Seen {
    std::wstring caption, text, details;
    LONG_PTR detailsStyle = 0;
  };
  const auto readAndClose = [](Seen& seen) {
    return [&seen](HWND box) {
      seen.caption = TextOf(box);
      const HWND details = GetDlgItem(box, kMessageDetailsId);
      seen.text = TextOf(GetDlgItem(box, details ? kMessageTextId : 0xFFFF));
      if (details) {
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(details)) + 1, L'\0');
        text.resize(static_cast<size_t>(
            GetWindowTextW(details, text.data(), static_cast<int>(text.size()))));
        seen.details = text;
        seen.detailsStyle = GetWindowLongPtrW(details, GWL_STYLE);
      }
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    };
  };
  const auto convert = [&] {
    Click(Control::cmdToSrc);
    PumpUntil([&] { return driver->done; });
  };

  Seen plain;  // an empty box: a message of one line
  SetBoxes("", src.path());
  ASSERT_TRUE(DriveNextDialog(window->hwnd(), readAndClose(plain), convert));
  EXPECT_EQ(plain.caption, L"Orvenna 2.0");
  EXPECT_EQ(plain.text, W(texts::kNoDocFolder));
  EXPECT_EQ(plain.details, L"");

  Seen detailed;  // a failed run
  SetBoxes(missing, src.path());
  ASSERT_TRUE(DriveNextDialog(window->hwnd(), readAndClose(detailed), convert));
  EXPECT_EQ(detailed.caption, L"Orvenna 2.0");
  EXPECT_EQ(detailed.text.rfind(W(texts::kNothingConverted), 0), 0u) << Narrow(detailed.text);
  EXPECT_NE(detailed.details.find(W(missing)), std::wstring::npos) << Narrow(detailed.details);
  EXPECT_TRUE(detailed.detailsStyle & ES_READONLY);
  EXPECT_TRUE(detailed.detailsStyle & WS_VSCROLL);

  Seen lines;  // details of several lines
  FormMessage message;
  message.heading = "Heading";
  message.details = {"first", "second", "third"};
  ASSERT_TRUE(
      DriveNextDialog(window->hwnd(), readAndClose(lines), [&] { window->ShowMessage(message); }));
  EXPECT_EQ(lines.text, L"Heading");
  EXPECT_EQ(lines.details, L"first\r\nsecond\r\nthird");

  Pump();
  EXPECT_EQ(window->end(), WindowEnd::kOpen);
  EXPECT_TRUE(IsWindowVisible(window->hwnd()));
}

}  // namespace
}  // namespace orvenna

namespace orvenna {
namespace {

// The program's resources, which the tests carry too: the version, and the
// manifest that asks for common controls 6 and per-monitor DPI awareness.
TEST(ResourcesTest, VersionAndManifest) {
  const HMODULE self = GetModuleHandleW(nullptr);
  const HRSRC manifest = FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(manifest, nullptr);
  const std::string text(static_cast<const char*>(LockResource(LoadResource(self, manifest))),
                         SizeofResource(self, manifest));
  for (const char* part :
       {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"", ">true/pm</dpiAware>",
        ">PerMonitorV2, PerMonitor</dpiAwareness>", "level=\"asInvoker\""}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }

  wchar_t path[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::vector<char> info(GetFileVersionInfoSizeW(path, nullptr));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, static_cast<DWORD>(info.size()), info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(0, 2)));  // 2.0
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);                                  // .0.0
  wchar_t* product = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                             reinterpret_cast<void**>(&product), &length));
  EXPECT_EQ(std::wstring(product), L"2.0.0");
}

}  // namespace
}  // namespace orvenna
