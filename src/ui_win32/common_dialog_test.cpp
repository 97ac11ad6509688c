// The system dialogs of the Windows window, shown for real and driven as a
// user would.

#include "common_dialog.h"

#include <commdlg.h>
#include <dlgs.h>
#include <gtest/gtest.h>

#include <iterator>
#include <string>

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

}  // namespace
}  // namespace orvenna
