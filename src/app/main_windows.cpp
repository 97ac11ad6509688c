// orvenna.exe: the desktop program on Windows. Shows the main window; the
// program ends when the window is closed or "Exit" is pressed.

#include <windows.h>
// After windows.h, which these need.
#include <knownfolders.h>
#include <shlobj.h>

#include <iterator>
#include <string>

#include "command_line.h"
#include "main_window.h"
#include "names.h"
#include "program.h"
#include "settings_location.h"
#include "wide_text.h"

namespace {

// The folder that holds the running program.
std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // cut short: try a longer buffer
  }
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

// The user's local application data folder, from the shell or else from the
// environment; empty when neither tells.
std::wstring LocalAppData() {
  PWSTR known = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known))) folder = known;
  CoTaskMemFree(known);
  if (!folder.empty()) return folder;
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (length == 0) return {};
  folder.resize(length);
  folder.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(), length));
  return folder;
}

// The system's words for `error`.
std::wstring ErrorText(DWORD error) {
  wchar_t text[512] = L"";
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                     text, static_cast<DWORD>(std::size(text)), nullptr);
  std::wstring result(text, length);
  while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r')) result.pop_back();
  return result.empty() ? L"error " + std::to_wstring(error) : result;
}

// Writes `text` (UTF-8) where the user who asked can read it: to standard
// output where that is a file or a pipe; else to the console of the program
// that started this one, where there is one; else nowhere, as a program
// started from the desktop has no place to show it. A window program gets
// no console of its own, and the standard handles it inherits from a
// console are not given to it.
bool Answer(const std::string& text) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const DWORD type =
      out == nullptr || out == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(out);
  if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
    DWORD written = 0;
    return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
  }
  // Denied where the program is in a console already (some systems give a
  // window program its parent's).
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return true;
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  // The console's own lines end in CR LF.
  std::wstring wide;
  for (const wchar_t c : orvenna::Widen(text)) {
    if (c == L'\n') wide += L'\r';
    wide += c;
  }
  DWORD written = 0;
  const bool done =
      WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
      written == wide.size();
  CloseHandle(console);
  return done;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  if (!orvenna::OpenStandardStreams()) return 1;
  const orvenna::CommandLineAsk ask =
      orvenna::ReadCommandLine(orvenna::ProgramArguments(0, nullptr));
  if (ask == orvenna::CommandLineAsk::kVersion) return Answer(orvenna::VersionText()) ? 0 : 1;
  const orvenna::SettingsPlaces places =
      orvenna::ChooseSettingsPlaces(orvenna::Narrow(ProgramFolder()),
                                    orvenna::JoinPath(orvenna::Narrow(LocalAppData()), "orvenna"));
  if (ask == orvenna::CommandLineAsk::kHelp) {
    return Answer(orvenna::HelpText(orvenna::JoinPath(places.save, "settings.ini"))) ? 0 : 1;
  }
  orvenna::MainWindow window(instance, places);
  if (!window.Create()) {
    const std::wstring text = L"The window could not be made: " + ErrorText(GetLastError());
    MessageBoxW(nullptr, text.c_str(), L"Orvenna 2.0", MB_OK | MB_ICONERROR);
    return 1;
  }
  window.Show();
  return orvenna::RunMessageLoop(window);
}
