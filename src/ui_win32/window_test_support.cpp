/*
 * Reads windows back for tests, finds owned windows, builds key input, watches font and picture
 * hand-overs, and drives system dialogs. DriveNextDialog puts its driver in a file-wide pointer,
 * which a thread timer's callback reads. That timer fires in whatever message loop runs during
 * `run`, a modal dialog's included, so the callback acts on the dialog from inside its loop. The
 * pointer is cleared when `run` returns, so DialogDriven holds only during a DriveNextDialog.
 */
#include "window_test_support.h"

#include <commctrl.h>

#include <iterator>

#include "wide_text.h"

namespace orvenna {

std::wstring W(std::string_view text) {
  return Widen(text);
}

std::wstring TextOf(HWND hwnd) {
  // Text past 1023 characters is cut off; a read that writes nothing leaves the buffer empty.
  wchar_t text[1024] = L"";
  GetWindowTextW(hwnd, text, static_cast<int>(std::size(text)));
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[256] = L"";
  GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
  return name;
}

RECT PlaceOf(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  // Maps both corners from screen to parent-client coordinates; a RECT is two POINTs in a row,
  // hence the count of 2.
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
  // WM_GETFONT gives the control's font handle, and GetObjectW reads its LOGFONT; if that read
  // fails, the zeroed font is returned.
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof(font), &font);
  return font;
}

HWND OwnedWindow(HWND owner, std::wstring_view windowClass, bool visibleOnly) {
  struct Search {
    HWND owner;
    std::wstring_view windowClass;
    bool visibleOnly;
    HWND found;
  } search{owner, windowClass, visibleOnly, nullptr};
  // The lambda captures nothing, so it converts to a plain callback pointer; the search state
  // travels through LPARAM instead.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(param);
        if ((!s.visibleOnly || IsWindowVisible(hwnd)) && ClassOf(hwnd) == s.windowClass &&
            GetWindow(hwnd, GW_OWNER) == s.owner) {
          s.found = hwnd;
          // Returning FALSE stops the enumeration at the first match.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

INPUT Key(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

HandOverWatch::HandOverWatch(std::vector<HWND> windows) : windows_(std::move(windows)) {
  for (const HWND hwnd : windows_) {
    // Subclass id 1 with `this` as reference data lets Watch find this object; the same id removes
    // it.
    EXPECT_TRUE(SetWindowSubclass(hwnd, Watch, 1, reinterpret_cast<DWORD_PTR>(this)));
  }
}

HandOverWatch::~HandOverWatch() {
  for (const HWND hwnd : windows_) {
    // Only windows that still exist are unhooked.
    if (IsWindow(hwnd)) RemoveWindowSubclass(hwnd, Watch, 1);
  }
}

LRESULT CALLBACK HandOverWatch::Watch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR self) {
  auto& watch = *reinterpret_cast<HandOverWatch*>(self);
  HGDIOBJ held = nullptr;
  if (message == WM_SETFONT) {
    // The held font is read before the message is passed on, so it is the old one, not the new.
    held = reinterpret_cast<HGDIOBJ>(DefSubclassProc(hwnd, WM_GETFONT, 0, 0));
  } else if (message == BM_SETIMAGE && wParam == IMAGE_BITMAP) {
    held = reinterpret_cast<HGDIOBJ>(DefSubclassProc(hwnd, BM_GETIMAGE, IMAGE_BITMAP, 0));
  } else {
    return DefSubclassProc(hwnd, message, wParam, lParam);
  }
  // Each WM_SETFONT and each bitmap BM_SETIMAGE counts; three controls given a font make 3.
  ++watch.handOvers;
  // A freed object's handle names no object any more.
  if (held && GetObjectType(held) == 0) watch.heldFreed.push_back(hwnd);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

namespace {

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

// Fires every 50 ms until a visible dialog owned by the driver's owner shows. Done is set and the
// timer is killed before act runs, so act, which may start a loop of its own, runs once.
void CALLBACK DriveDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  if (!driver || driver->done) return;
  const HWND dialog = FindDialogOwnedBy(driver->owner);
  if (!dialog) return;
  driver->done = true;
  KillTimer(nullptr, timer);
  driver->act(dialog);
}

}  // namespace

bool DriveNextDialog(HWND window, std::function<void(HWND)> act, const std::function<void()>& run) {
  DialogDriver drive{window, std::move(act)};
  driver = &drive;
  // A timer with no window is dispatched by any message loop on this thread, the dialog's own
  // included.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveDialog);
  run();
  KillTimer(nullptr, timer);
  driver = nullptr;
  // True only when act was called.
  return drive.done;
}

bool DialogDriven() {
  return driver && driver->done;
}

}  // namespace orvenna
