// The system dialogs of the Windows window, shown for real and driven as a
// user would.

#include "common_dialog.h"

#include <commdlg.h>
#include <dlgs.h>
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "dpi.h"
#include "form_texts.h"
#include "main_window.h"
#include "test_support.h"
#include "wide_text.h"
#include "window_test_support.h"

namespace orvenna {
namespace {

using testing::TempDir;
using testing::WriteFile;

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
    PumpUntil(DialogDriven);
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

// The message with details at 96 and at 144 DPI, worked out by hand: a
// margin of 11 pixels at 96 DPI, the warning icon (32 and 48 pixels) at the
// top left with the text beside it, as high as the icon for a line of text;
// below them the details, eight lines of their font high with their edges
// and a scroll bar (wine's: edges of 2 pixels at both DPIs, a scroll bar of
// 17 and 26); OK (75 x 23 at 96 DPI) at the bottom right.
struct MessagePlaces {
  int dpi;
  RECT text;
  int margin, edges, scrollBar, width;
  SIZE ok;
};
const MessagePlaces kMessagePlaces[] = {
    {96, R(54, 11, 485, 32), 11, 2 * 2, 17, 550, {75, 23}},
    {144, R(82, 17, 726, 48), 17, 2 * 2, 26, 825, {113, 35}},
};

void ExpectMessageLayout(HWND dialog, int dpi) {
  const MessagePlaces* places = nullptr;
  for (const MessagePlaces& row : kMessagePlaces) {
    if (row.dpi == dpi) places = &row;
  }
  ASSERT_NE(places, nullptr) << "no table for " << dpi << " DPI";
  const HWND details = GetDlgItem(dialog, kMessageDetailsId);
  const HDC dc = GetDC(dialog);
  const int line =
      TextSize(dc, reinterpret_cast<HFONT>(SendMessageW(details, WM_GETFONT, 0, 0)), L"").cy;
  ReleaseDC(dialog, dc);
  const int margin = places->margin;
  const RECT detailsPlace = R(margin, places->text.bottom + margin, places->width - 2 * margin,
                              8 * line + places->edges + places->scrollBar);
  const RECT okPlace = R(places->width - margin - places->ok.cx, detailsPlace.bottom + margin,
                         places->ok.cx, places->ok.cy);
  EXPECT_EQ(Describe(PlaceOf(GetDlgItem(dialog, kMessageTextId))), Describe(places->text)) << dpi;
  EXPECT_EQ(Describe(PlaceOf(details)), Describe(detailsPlace)) << dpi;
  EXPECT_EQ(Describe(PlaceOf(GetDlgItem(dialog, IDOK))), Describe(okPlace)) << dpi;
  const SIZE client = ClientSize(dialog);
  EXPECT_EQ(client.cx, places->width) << dpi;
  EXPECT_EQ(client.cy, okPlace.bottom + margin) << dpi;
  for (const int id : {kMessageTextId, kMessageDetailsId, IDOK}) {
    EXPECT_EQ(FontOf(GetDlgItem(dialog, id)).lfHeight, DialogFont(dpi).lfHeight) << dpi;
  }
}

// The message with details is laid out for the DPI of its monitor and,
// moved to a monitor of another DPI, again for that one at the place the
// system suggests, its controls given the new font before the old one is
// freed.
TEST_F(WindowTest, TheMessageWithDetailsFollowsItsMonitorsDpi) {
  Open();
  const int first = window->dpi();
  const int other = first == 96 ? 144 : 96;
  RECT frame{};
  int handOvers = 0;
  std::vector<HWND> heldFreed;
  ASSERT_TRUE(DriveNextDialog(
      window->hwnd(),
      [&](HWND dialog) {
        ExpectMessageLayout(dialog, first);
        RECT suggested{70, 20, 70 + 900, 20 + 500};
        {
          HandOverWatch watch({GetDlgItem(dialog, kMessageTextId),
                               GetDlgItem(dialog, kMessageDetailsId), GetDlgItem(dialog, IDOK)});
          SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(other, other),
                       reinterpret_cast<LPARAM>(&suggested));
          handOvers = watch.handOvers;
          heldFreed = watch.heldFreed;
        }
        ExpectMessageLayout(dialog, other);
        GetWindowRect(dialog, &frame);
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
      },
      [&] { ShowMessageBox(window->hwnd(), L"Orvenna 2.0", L"Heading", L"first\nsecond\n"); }));
  EXPECT_EQ(handOvers, 3);
  EXPECT_TRUE(heldFreed.empty()) << heldFreed.size() << " held a freed font";
  EXPECT_EQ(frame.left, 70);
  EXPECT_EQ(frame.top, 20);
}

}  // namespace
namespace {

// The clipboard's Unicode text; empty where it holds none.
std::wstring ClipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return text;
  if (const HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(memory))) {
      text = chars;
      GlobalUnlock(memory);
    }
  }
  CloseClipboard();
  return text;
}

// Presses Ctrl+C in the modal `dialog`, handling its messages as its own
// loop does until the keys are through.
void CopyIn(HWND dialog) {
  INPUT keys[] = {Key(VK_CONTROL, false), Key('C', false), Key('C', true), Key(VK_CONTROL, true)};
  ASSERT_EQ(SendInput(static_cast<UINT>(std::size(keys)), keys, sizeof(INPUT)), std::size(keys));
  for (int round = 0; round < 20; ++round) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!IsDialogMessageW(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

}  // namespace

// Ctrl+C in the message with details copies all of it, text and every
// entry, with the focus on OK as it opens; text selected in the details
// copies alone.
TEST_F(WindowTest, CtrlCCopiesTheWholeMessage) {
  dialogs.showMessage = nullptr;  // the real one
  Open();
  FormMessage message;
  message.heading = "Not every page could be converted:";
  message.summary = {"2 pages could not be read: A_Main.htm, B_Main.htm"};
  message.details = {"C:\\docs\\A_Main.htm: denied", "C:\\docs\\B_Main.htm: denied"};
  std::wstring whole, selected;
  ASSERT_TRUE(DriveNextDialog(
      window->hwnd(),
      [&](HWND box) {
        OpenClipboard(nullptr);
        EmptyClipboard();
        CloseClipboard();
        EXPECT_EQ(GetFocus(), GetDlgItem(box, IDOK));
        CopyIn(box);
        whole = ClipboardText();
        const HWND details = GetDlgItem(box, kMessageDetailsId);
        SetFocus(details);
        SendMessageW(details, EM_SETSEL, 0, 18);
        CopyIn(box);
        selected = ClipboardText();
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
      },
      [&] { window->ShowMessage(message); }));
  EXPECT_EQ(whole,
            L"Not every page could be converted:\r\n"
            L"2 pages could not be read: A_Main.htm, B_Main.htm\r\n\r\n"
            L"C:\\docs\\A_Main.htm: denied\r\nC:\\docs\\B_Main.htm: denied");
  EXPECT_EQ(selected, L"C:\\docs\\A_Main.htm");
}

}  // namespace orvenna
