#pragma once
// The system dialogs the window shows: the file-open dialog of a folder
// picker and a warning, with the run's details where there are any.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "folder_picker.h"

namespace orvenna {

// The system dialogs the window uses; each can be replaced (tests script
// them). An empty function means the system's own.
struct WindowDialogs {
  // The modal file-open dialog for `picker`, opening in `initialFolder`
  // (empty: the dialog's choice): the chosen path, nothing when cancelled.
  std::function<std::optional<std::wstring>(HWND owner, const FolderPicker& picker,
                                            const std::wstring& initialFolder)>
      showOpen;
  // A modal message box with `text` and, where there are any, the `details`
  // (lines ending in LF); returns when it is closed.
  std::function<void(HWND owner, const std::wstring& caption, const std::wstring& text,
                     const std::wstring& details)>
      showMessage;
};

// GetOpenFileNameW for `picker`: its title, its one file type, any name may
// be typed. Nothing when the user cancels or the dialog fails.
std::optional<std::wstring> ShowOpenFileDialog(HWND owner, const FolderPicker& picker,
                                               const std::wstring& initialFolder);
// A warning with an OK button: MessageBoxW where there are no details; else
// a dialog of the same kind with the details below the text, in a read-only
// box that scrolls and copies, so that it stays a few lines high whatever
// the run said. It is laid out for the DPI of its monitor, and again when it
// moves to a monitor of another DPI.
void ShowMessageBox(HWND owner, const std::wstring& caption, const std::wstring& text,
                    const std::wstring& details);

// Identifiers of the controls of the message with details.
inline constexpr int kMessageTextId = 300;
inline constexpr int kMessageDetailsId = 301;

}  // namespace orvenna
