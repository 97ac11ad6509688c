// What a screen reader hears of the window: each control's name and role as
// the system's accessibility layer (MSAA) gives them.

#include <windows.h>

// With MinGW, IID_IAccessible is defined only where initguid.h comes first.
#include <initguid.h>
#include <oleacc.h>

#include <set>

#include "wide_text.h"
#include "window_test_support.h"

namespace orvenna {
namespace {

struct Accessible {
  std::wstring name;
  long role = 0;
};

// wine's accessibility layer gives every window but an edit box the role of
// a client area.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Whether `got` is `want`, or under wine the client area's role it gives
// instead.
bool RoleIs(long got, long want) {
  return got == want || (UnderWine() && got == ROLE_SYSTEM_CLIENT);
}

// The name and role the system's standard accessible object of `hwnd`'s
// client area reports.
Accessible AccessibleOf(HWND hwnd) {
  Accessible result;
  IAccessible* accessible = nullptr;
  if (FAILED(CreateStdAccessibleObject(hwnd, OBJID_CLIENT, IID_IAccessible,
                                       reinterpret_cast<void**>(&accessible)))) {
    ADD_FAILURE() << "no accessible object";
    return result;
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (accessible->get_accName(self, &name) == S_OK && name) {
    result.name = name;
    SysFreeString(name);
  }
  VARIANT role;
  VariantInit(&role);
  if (accessible->get_accRole(self, &role) == S_OK && role.vt == VT_I4) result.role = role.lVal;
  accessible->Release();
  return result;
}

}  // namespace

// Every control that takes the focus has a name of its own and the role of
// its kind: the text boxes are named by the label before them in z-order,
// the picture buttons by their window text, which a bitmap button does not
// draw. The window is named by its caption.
TEST_F(WindowTest, EveryFocusableControlHasItsOwnName) {
  Open();
  struct Expected {
    Control id;
    long role;
    std::wstring name;
  };
  const Expected expected[] = {
      {Control::txtDocFolder, ROLE_SYSTEM_TEXT, L"Folder with HTM files (source):"},
      {Control::cmdBrowseDocFolder, ROLE_SYSTEM_PUSHBUTTON,
       L"Browse for the folder with HTM files"},
      {Control::cmdToSrc, ROLE_SYSTEM_PUSHBUTTON, L"Convert from HTM to SRC"},
      {Control::cmdExit, ROLE_SYSTEM_PUSHBUTTON, L"Exit"},
      {Control::cmdBrowseSrcFolder, ROLE_SYSTEM_PUSHBUTTON,
       L"Browse for the folder to store SRC files"},
      {Control::txtSrcFolder, ROLE_SYSTEM_TEXT, L"Folder to store SRC files (destination):"},
  };
  std::set<std::wstring> names;
  size_t focusable = 0;
  for (HWND child = GetWindow(window->hwnd(), GW_CHILD); child;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    if (!(style & WS_TABSTOP) || !(style & WS_VISIBLE)) continue;
    ++focusable;
    const Accessible got = AccessibleOf(child);
    const Expected* want = nullptr;
    for (const Expected& row : expected) {
      if (Get(row.id) == child) want = &row;
    }
    ASSERT_NE(want, nullptr) << "a focusable control that is not in the table";
    EXPECT_TRUE(RoleIs(got.role, want->role))
        << kControls[static_cast<size_t>(want->id)].name << ": " << got.role;
    EXPECT_EQ(got.name, want->name) << kControls[static_cast<size_t>(want->id)].name;
    EXPECT_TRUE(names.insert(got.name).second) << "two controls are called the same";
  }
  EXPECT_EQ(focusable, std::size(expected));
  const Accessible dialog = AccessibleOf(window->hwnd());
  EXPECT_EQ(dialog.name, L"Orvenna 2.0");
  EXPECT_TRUE(RoleIs(dialog.role, ROLE_SYSTEM_DIALOG)) << dialog.role;
}

// During a run the progress bar has a name and the role of a progress bar;
// Cancel is named by its caption.
TEST_F(WindowTest, TheProgressBarIsNamed) {
  testing::TempDir doc, src;
  for (const char* unit : {"A", "B"}) {
    testing::WriteFile(doc / (std::string(unit) + "_Main.htm"), "x");
  }
  testing::GateEnv gate("B_Main.htm");
  OpenAndHoldARun(gate, doc.path(), src.path());
  ASSERT_NE(window->progress().hwnd(), nullptr);
  const Accessible bar = AccessibleOf(window->progress().bar());
  // Its own window text (wine reads that), or the text before it.
  EXPECT_TRUE(bar.name == L"Conversion progress" || bar.name == TextOf(window->progress().text()))
      << Narrow(bar.name);
  EXPECT_TRUE(RoleIs(bar.role, ROLE_SYSTEM_PROGRESSBAR)) << bar.role;
  EXPECT_EQ(AccessibleOf(window->progress().cancel()).name, L"Cancel");
  gate.Release();
  PumpUntil([&] { return !window->form().running(); });
}

}  // namespace orvenna
