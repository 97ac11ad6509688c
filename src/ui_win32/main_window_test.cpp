// The Windows window, made, driven and read back through the Win32 API. The
// tests need a window station but no screen: under wine the null display
// driver serves (scripts/test-windows sets it up), at 96 and at 144 DPI.

#include "main_window.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "dpi.h"
#include "form_texts.h"
#include "gate_env.h"
#include "test_support.h"
#include "wide_text.h"
#include "window_test_support.h"

namespace orvenna {
namespace {

using testing::Exists;
using testing::GateEnv;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Every control's place in pixels (left, top, width, height) at 96 and at
// 144 DPI, worked out by hand from the twips; the folder labels' sizes come
// from their captions and are checked apart.
struct Place {
  Control id;
  RECT at96, at144;
};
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
// the dialog font of that DPI, at the place the system suggests. Each
// control is given its new font and picture before the old ones are freed.
TEST_F(WindowTest, DpiChangeLaysTheWindowOutAgain) {
  Open();
  const int first = window->dpi();
  const int other = first == 96 ? 144 : 96;
  RECT suggested{40, 30, 40 + 900, 30 + 400};
  {
    std::vector<HWND> controls;
    for (const ControlSpec& row : kControls) controls.push_back(Get(row.id));
    HandOverWatch watch(controls);
    SendMessageW(window->hwnd(), WM_DPICHANGED, MAKEWPARAM(other, other),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(watch.handOvers, 12);  // ten fonts, two pictures
    EXPECT_TRUE(watch.heldFreed.empty()) << watch.heldFreed.size() << " held a freed object";
  }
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
    // A picture button's text is its name for a screen reader, not drawn.
    if (row.kind == ControlKind::kPictureButton) {
      EXPECT_EQ(TextOf(hwnd), W(row.accessibleName)) << row.name;
    } else if (row.kind != ControlKind::kTextBox) {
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

// Folders pasted with quotes are taken without them: the boxes show them so
// (here after a run that found no units), and the settings file stores them
// so.
TEST_F(WindowTest, QuotedFoldersAreTakenWithoutTheirQuotes) {
  TempDir doc, src;
  Open();
  SetBoxes("\"" + doc.path() + "\"", " \"" + src.path() + "\"");
  Click(Control::cmdToSrc);
  PumpUntil([&] { return !messages.empty(); });
  EXPECT_EQ(TextOf(Get(Control::txtDocFolder)), W(doc.path()));
  EXPECT_EQ(TextOf(Get(Control::txtSrcFolder)), W(src.path()));

  messages.clear();
  WriteFile(doc / "Pump_Main.htm", "m");
  SetBoxes("\"" + doc.path() + "\"", " \"" + src.path() + "\"");
  Click(Control::cmdToSrc);
  PumpUntil([&] { return quit; });
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(Exists(src / "PUMP.SRC"));
  EXPECT_EQ(window->end(), WindowEnd::kClosed);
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

// The run wakes the window as it ends: with the timer's messages left in
// the queue, the window still finishes the run, and closes.
TEST_F(WindowTest, ARunEndsWithoutWaitingForATick) {
  TempDir doc, src;
  WriteFile(doc / "A_Main.htm", "x");
  GateEnv gate("A_Main.htm");
  Open(gate);
  SetBoxes(doc.path(), src.path());
  Click(Control::cmdToSrc);
  gate.WaitUntilReached();
  gate.Release();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!quit && std::chrono::steady_clock::now() < giveUp) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, WM_TIMER - 1, PM_REMOVE) ||
           PeekMessageW(&msg, nullptr, WM_TIMER + 1, UINT_MAX, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  EXPECT_TRUE(quit);
  EXPECT_EQ(window->end(), WindowEnd::kClosed);
  EXPECT_TRUE(Exists(src / "A.SRC"));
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

// The window goes once: the end of the session, or Alt+F4, while the
// warnings after a run are up closes the window and saves; when the message
// returns, nothing closes or saves it again (the boxes are gone by then).
TEST_F(WindowTest, TheSessionsEndWhileAMessageIsUpSavesOnce) {
  TempDir doc;
  WriteFile(doc / "Pump_Main.htm", "\xEF\xBB\xBFm");  // a byte order mark: a warning
  const auto record = dialogs.showMessage;
  for (const UINT way : {WM_ENDSESSION, WM_CLOSE}) {
    TempDir src;
    dialogs.showMessage = [&](HWND owner, const std::wstring& caption, const std::wstring& text,
                              const std::wstring& details) {
      record(owner, caption, text, details);
      SendMessageW(owner, way, TRUE, 0);
    };
    Open();
    SetBoxes(doc.path(), src.path());
    Click(Control::cmdToSrc);
    PumpUntil([&] { return window->end() != WindowEnd::kOpen; });
    ASSERT_EQ(messages.size(), 1u) << way;
    EXPECT_EQ(messages[0].rfind(W(texts::kWrittenWithWarnings), 0), 0u) << Narrow(messages[0]);
    EXPECT_EQ(window->end(), WindowEnd::kClosed) << way;
    EXPECT_EQ(ReadFile(SettingsFile()), doc.path() + "\r\n" + src.path() + "\r\n") << way;
    window.reset();
    messages.clear();
    quit = false;
  }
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

// An HDROP as Explorer hands one over: the DROPFILES header, then each path
// (UTF-16) ending in a null, and a null after the last.
HGLOBAL MakeDrop(const std::vector<std::wstring>& paths) {
  std::wstring list;
  for (const std::wstring& path : paths) list += path + L'\0';
  list += L'\0';
  const size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
  const HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(),
              list.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  return memory;
}

// Both boxes take drops from Explorer: the first item gives the folder, a
// file its own; the box frees the drop.
TEST_F(WindowTest, DroppedItemsFillTheirBox) {
  Open();
  testing::TempDir doc, src;
  WriteFile(doc / "notes.txt", "x");
  SetBoxes("typed", "typed");
  for (const Control box : {Control::txtDocFolder, Control::txtSrcFolder}) {
    EXPECT_TRUE(GetWindowLongPtrW(Get(box), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) << SpecOf(box).name;
  }
  const HGLOBAL first = MakeDrop({W(src.path()), W(doc.path())});
  SendMessageW(Get(Control::txtSrcFolder), WM_DROPFILES, reinterpret_cast<WPARAM>(first), 0);
  EXPECT_EQ(TextOf(Get(Control::txtSrcFolder)), W(src.path()));
  EXPECT_EQ(TextOf(Get(Control::txtDocFolder)), L"typed");
  const HGLOBAL second = MakeDrop({W(doc / "notes.txt")});
  SendMessageW(Get(Control::txtDocFolder), WM_DROPFILES, reinterpret_cast<WPARAM>(second), 0);
  EXPECT_EQ(TextOf(Get(Control::txtDocFolder)), W(doc.path()));
  // DragFinish freed both.
  EXPECT_EQ(GlobalFlags(first), GMEM_INVALID_HANDLE);
  EXPECT_EQ(GlobalFlags(second), GMEM_INVALID_HANDLE);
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
