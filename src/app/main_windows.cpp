// orvenna.exe: the desktop program on Windows. Shows the main window; the
// program ends when the window is closed or "Exit" is pressed.

#include <windows.h>
// After windows.h, which these need.
#include <knownfolders.h>
#include <shlobj.h>

#include <iterator>
#include <string>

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

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  if (!orvenna::OpenStandardStreams()) return 1;
  orvenna::MainWindow window(
      instance,
      orvenna::ChooseSettingsPlaces(orvenna::Narrow(ProgramFolder()),
                                    orvenna::JoinPath(orvenna::Narrow(LocalAppData()), "orvenna")));
  if (!window.Create()) {
    const std::wstring text = L"The window could not be made: " + ErrorText(GetLastError());
    MessageBoxW(nullptr, text.c_str(), L"Orvenna 2.0", MB_OK | MB_ICONERROR);
    return 1;
  }
  window.Show();
  return orvenna::RunMessageLoop(window);
}
