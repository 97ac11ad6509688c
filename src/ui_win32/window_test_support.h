#pragma once
// What the Windows window's tests share: reading windows back, the fixture
// that opens the main window with scripted dialogs, the message pump, keys
// pressed and text typed as a user would, and driving a system dialog.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gate_env.h"
#include "main_window.h"
#include "test_support.h"

namespace orvenna {

std::wstring W(std::string_view text);
std::wstring TextOf(HWND hwnd);
std::wstring ClassOf(HWND hwnd);
// A control's place in its parent's client area.
RECT PlaceOf(HWND hwnd);
SIZE ClientSize(HWND hwnd);
// "left,top widthxheight", for messages that show both rectangles.
std::string Describe(const RECT& r);
// The font a control draws in.
LOGFONTW FontOf(HWND hwnd);

constexpr RECT R(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

// The first window of this thread that `owner` owns, of window class
// `windowClass`, and visible where `visibleOnly`; null when there is none.
HWND OwnedWindow(HWND owner, std::wstring_view windowClass, bool visibleOnly);

INPUT Key(WORD key, bool up);

// Watches windows as they are given a new font (WM_SETFONT) or picture
// (BM_SETIMAGE) and notes each one that still held a font or picture that
// had been freed already: an object must outlive its use, so the new one is
// handed over first and the old one freed after.
class HandOverWatch {
 public:
  explicit HandOverWatch(std::vector<HWND> windows);
  ~HandOverWatch();
  HandOverWatch(const HandOverWatch&) = delete;
  HandOverWatch& operator=(const HandOverWatch&) = delete;

  int handOvers = 0;            // fonts and pictures handed over
  std::vector<HWND> heldFreed;  // a window, each time it held a freed one

 private:
  static LRESULT CALLBACK Watch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                DWORD_PTR self);
  std::vector<HWND> windows_;
};

// Drives the next system dialog (a message box, the file-open dialog) that
// `window` shows while `run` runs, as a user would: `act` is called once
// with the dialog, from a timer in the dialog's own message loop. False
// when no dialog showed.
bool DriveNextDialog(HWND window, std::function<void(HWND)> act, const std::function<void()>& run);
// The dialog of the DriveNextDialog going on has been acted on.
bool DialogDriven();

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
  // hears of its end from a message that the run posts).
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

  // Opens the window on `gate`, converts `doc` to `src` with the progress
  // shown at once, and waits until the run is held at the gate's page and
  // the progress display shows.
  void OpenAndHoldARun(testing::GateEnv& gate, const std::string& doc, const std::string& src) {
    Open(gate);
    window->form().setProgressDelay(std::chrono::milliseconds(0));
    SetBoxes(doc, src);
    Click(Control::cmdToSrc);
    gate.WaitUntilReached();
    PumpUntil([&] { return window->progress().hwnd() != nullptr; });
  }

  testing::TempDir settings;
  WindowDialogs dialogs;
  std::deque<std::optional<std::wstring>> answers;  // nothing: cancelled
  std::vector<std::pair<FolderPicker, std::wstring>> asked;
  std::vector<std::wstring> messages;
  std::vector<std::wstring> messageDetails;  // of each message
  std::vector<bool> openAtMessage;
  bool quit = false;
  std::unique_ptr<MainWindow> window;
};

}  // namespace orvenna
