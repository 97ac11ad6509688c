// The progress display of a run, shown by the main window.

#include "progress_window.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace orvenna
