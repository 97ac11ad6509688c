#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "converter_process.h"
#include "test_support.h"

namespace orvenna::testing {

namespace {

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring result(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(), length);
  return result;
}

// The converter: the one built beside this test program, which also works
// where the build's own path means nothing to the system (a Unix path under
// wine); else the path the build gave.
std::wstring ConverterPath() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) break;
    if (length < self.size()) {
      self.resize(length);
      std::wstring beside = self.substr(0, self.find_last_of(L"\\/") + 1) + L"orvenna-convert.exe";
      if (GetFileAttributesW(beside.c_str()) != INVALID_FILE_ATTRIBUTES) return beside;
      break;
    }
    self.resize(self.size() * 2);
  }
  return Wide(ORVENNA_CONVERT);
}

// Appends `argument` so that the C runtime's parser (and CommandLineToArgvW)
// gives it back unchanged: quoted where it holds a space, tab or quote or is
// empty; a quote escaped by a backslash; backslashes doubled only where a
// quote follows them.
void AppendArgument(std::wstring& line, std::wstring_view argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// A file handle that the child inherits.
HANDLE OpenInherited(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE handle =
      CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open for the converter's process: " +
                             std::to_string(GetLastError()));
  }
  return handle;
}

}  // namespace

ProcessResult RunConverter(const std::vector<std::string>& args, const ProcessOptions& options) {
  TempDir io;
  const std::string outPath = io / "out", errPath = io / "err";
  // Made here, so that they exist even when the process is killed at once.
  WriteFile(outPath, "");
  WriteFile(errPath, "");

  const std::wstring program = ConverterPath();
  // The program's name is read up to the next quote, with no escapes.
  std::wstring line = L"\"" + program + L"\"";
  for (const std::string& arg : args) AppendArgument(line, Wide(arg));

  const HANDLE in = OpenInherited(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = OpenInherited(Wide(outPath), GENERIC_WRITE, TRUNCATE_EXISTING);
  const HANDLE err = OpenInherited(Wide(errPath), GENERIC_WRITE, TRUNCATE_EXISTING);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = options.withoutStream == 0 ? nullptr : in;
  startup.hStdOutput = options.withoutStream == 1 ? nullptr : out;
  startup.hStdError = options.withoutStream == 2 ? nullptr : err;
  const std::wstring folder = Wide(options.workingFolder);
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                     nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  const DWORD startError = GetLastError();
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  ProcessResult result;
  if (!started) {
    result.err = "cannot start the converter: system error " + std::to_string(startError);
    return result;
  }
  CloseHandle(process.hThread);

  if (options.killWhen) {
    while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
      if (options.killWhen()) {
        TerminateProcess(process.hProcess, 1);
        result.killed = true;
        break;
      }
    }
  }
  // Also after TerminateProcess: its files are closed only once it has ended.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  if (!result.killed && GetExitCodeProcess(process.hProcess, &code)) {
    result.status = static_cast<int>(code);
  }
  CloseHandle(process.hProcess);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

}  // namespace orvenna::testing
