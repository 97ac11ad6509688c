// The progress display of a run, shown by the main window.

#include "progress_window.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dpi.h"
#include "gate_env.h"
#include "main_window.h"
#include "test_support.h"
#include "wide_text.h"
#include "window_test_support.h"

namespace orvenna {
namespace {

using testing::Exists;
using testing::GateEnv;
using testing::TempDir;
using testing::WriteFile;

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
  PumpUntil([&] { return window->progress().hwnd() != nullptr; });
  ASSERT_NE(window->progress().hwnd(), nullptr);
  for (const ControlSpec& row : kControls) {
    EXPECT_EQ(IsWindowEnabled(Get(row.id)) != FALSE, row.id == Control::cmdExit) << row.name;
  }
  EXPECT_TRUE(IsWindowVisible(window->progress().hwnd()));
  EXPECT_EQ(GetWindow(window->progress().hwnd(), GW_OWNER), window->hwnd());
  EXPECT_EQ(TextOf(window->progress().hwnd()), L"Orvenna 2.0");
  EXPECT_EQ(TextOf(window->progress().cancel()), L"Cancel");
  // Three units found, two of them done or going.
  PumpUntil(
      [&] { return TextOf(window->progress().text()).find(L" of 3 units") != std::wstring::npos; });
  EXPECT_NE(TextOf(window->progress().text()).find(L" of 3 units"), std::wstring::npos)
      << Narrow(TextOf(window->progress().text()));
  EXPECT_EQ(SendMessageW(window->progress().bar(), PBM_GETRANGE, FALSE, 0), 3);
  EXPECT_LT(SendMessageW(window->progress().bar(), PBM_GETPOS, 0, 0), 3);
  EXPECT_FALSE(GetWindowLongPtrW(window->progress().bar(), GWL_STYLE) & PBS_MARQUEE);
  EXPECT_EQ(GetFocus(), window->progress().cancel());

  Press({VK_ESCAPE});
  gate.Release();
  PumpUntil([&] { return !messages.empty(); });
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind(L"The conversion was cancelled: ", 0), 0u) << Narrow(messages[0]);
  EXPECT_EQ(window->progress().hwnd(), nullptr);
  for (const ControlSpec& row : kControls) {
    EXPECT_EQ(IsWindowEnabled(Get(row.id)) != FALSE, row.id != Control::cmdToHtm) << row.name;
  }
  EXPECT_EQ(Focused(), static_cast<int>(Control::cmdToSrc));
  EXPECT_FALSE(Exists(src / "C.SRC"));
  EXPECT_EQ(window->end(), WindowEnd::kOpen);
  EXPECT_FALSE(Exists(SettingsFile()));
}

// The display's controls and client area at 96 and at 144 DPI, worked out
// by hand from their twips.
struct ProgressPlaces {
  int dpi;
  RECT text, bar, cancel;
  SIZE client;
};
const ProgressPlaces kProgressPlaces[] = {
    {96, R(8, 8, 416, 32), R(8, 44, 416, 16), R(343, 68, 81, 25), {432, 100}},
    {144, R(12, 12, 624, 48), R(12, 66, 624, 24), R(515, 102, 122, 38), {648, 150}},
};

void ExpectProgressLayout(const ProgressWindow& progress, int dpi) {
  const ProgressPlaces* places = nullptr;
  for (const ProgressPlaces& row : kProgressPlaces) {
    if (row.dpi == dpi) places = &row;
  }
  ASSERT_NE(places, nullptr) << "no table for " << dpi << " DPI";
  EXPECT_EQ(Describe(PlaceOf(progress.text())), Describe(places->text)) << dpi;
  EXPECT_EQ(Describe(PlaceOf(progress.bar())), Describe(places->bar)) << dpi;
  EXPECT_EQ(Describe(PlaceOf(progress.cancel())), Describe(places->cancel)) << dpi;
  const SIZE client = ClientSize(progress.hwnd());
  EXPECT_EQ(client.cx, places->client.cx) << dpi;
  EXPECT_EQ(client.cy, places->client.cy) << dpi;
  for (const HWND part : {progress.text(), progress.cancel()}) {
    EXPECT_EQ(FontOf(part).lfHeight, DialogFont(dpi).lfHeight) << dpi;
  }
}

// Moved alone to a monitor of another DPI, the display is laid out for that
// one at the place the system suggests, its controls given the new font
// before the old one is freed; the window behind stays as it was. Moved
// back, the display is as it was.
TEST_F(WindowTest, TheProgressDisplayFollowsItsMonitorsDpi) {
  TempDir doc, src;
  for (const char* unit : {"A", "B"}) WriteFile(doc / (std::string(unit) + "_Main.htm"), "x");
  GateEnv gate("B_Main.htm");
  OpenAndHoldARun(gate, doc.path(), src.path());
  const ProgressWindow& progress = window->progress();
  ASSERT_NE(progress.hwnd(), nullptr);
  const int first = window->dpi();
  ExpectProgressLayout(progress, first);

  const int other = first == 96 ? 144 : 96;
  RECT suggested{50, 60, 50 + 700, 60 + 200};
  {
    HandOverWatch watch({progress.text(), progress.cancel(), progress.bar()});
    SendMessageW(progress.hwnd(), WM_DPICHANGED, MAKEWPARAM(other, other),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(watch.handOvers, 3);
    EXPECT_TRUE(watch.heldFreed.empty()) << watch.heldFreed.size() << " held a freed font";
  }
  ExpectProgressLayout(progress, other);
  RECT frame{};
  GetWindowRect(progress.hwnd(), &frame);
  EXPECT_EQ(frame.left, 50);
  EXPECT_EQ(frame.top, 60);
  EXPECT_EQ(window->dpi(), first);
  EXPECT_EQ(FontOf(Get(Control::cmdExit)).lfHeight, DialogFont(first).lfHeight);

  SendMessageW(progress.hwnd(), WM_DPICHANGED, MAKEWPARAM(first, first),
               reinterpret_cast<LPARAM>(&suggested));
  ExpectProgressLayout(progress, first);

  gate.Release();
  PumpUntil([&] { return quit; });
  EXPECT_TRUE(Exists(src / "B.SRC"));
}

}  // namespace
}  // namespace orvenna
