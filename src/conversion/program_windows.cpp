// What the program takes from its process and system on Windows: the wide
// command line, the standard handles, the console, Ctrl-C, the ANSI code page.

#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "code_page.h"
#include "path_windows.h"
#include "program.h"

namespace orvenna {

using win::Narrow;
using win::Widen;

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // The C runtime's argv went through the ANSI code page, which loses every
  // character outside it; the wide command line has them all.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

bool OpenStandardStreams() {
  struct Standard {
    DWORD id;
    std::FILE* stream;
    const char* mode;
    int descriptor;
  };
  for (const Standard standard :
       {Standard{STD_INPUT_HANDLE, stdin, "r", 0}, Standard{STD_OUTPUT_HANDLE, stdout, "w", 1},
        Standard{STD_ERROR_HANDLE, stderr, "w", 2}}) {
    const HANDLE handle = GetStdHandle(standard.id);
    SetLastError(NO_ERROR);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        (GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR)) {
      continue;
    }
    // A handle that is missing, or whose number a file opened later could
    // take: the null device in its place, for the C runtime (which took the
    // handle when the program started) and for the system.
    if (std::freopen("NUL", standard.mode, standard.stream) != nullptr) {
      SetStdHandle(standard.id, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(standard.stream))));
      continue;
    }
    // A C runtime that cannot reopen a stream it never opened (a window
    // program started without standard handles): the null device under the
    // stream's descriptor number, and for the system.
    const int descriptor = standard.descriptor;
    const int null = _open("NUL", descriptor == 0 ? _O_RDONLY : _O_WRONLY);
    if (null < 0) return false;
    const bool moved = null == descriptor || _dup2(null, descriptor) == 0;
    if (null != descriptor) _close(null);
    if (!moved) return false;
    SetStdHandle(standard.id, reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
  }
  return true;
}

namespace {
// The console's code page before PrepareConsole, to be given back; 0 where
// it was not changed. Read by the console's handler on a thread of its own.
std::atomic<UINT> consoleCodePage{0};
void RestoreConsole() {
  if (const UINT codePage = consoleCodePage.exchange(0); codePage != 0) {
    SetConsoleOutputCP(codePage);
  }
}
}  // namespace

void PrepareConsole() {
  // The console's code page outlives the program: give the old one back.
  const UINT codePage = GetConsoleOutputCP();
  if (codePage == 0 || codePage == CP_UTF8) return;  // no console, or UTF-8
  if (SetConsoleOutputCP(CP_UTF8)) {
    consoleCodePage.store(codePage);
    std::atexit(RestoreConsole);
  }
}

namespace {

// The one piece of process-wide state: the console's handler runs on a
// thread of its own and has nowhere else to leave what it saw.
std::atomic<int> interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free);

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  int none = 0;
  // A second one goes on to the default handling, which ends the process
  // without running what atexit registered: the console's code page is
  // given back here.
  if (!interrupted.compare_exchange_strong(none, interrupt ? 2 : 15)) {
    RestoreConsole();
    return FALSE;
  }
  if (interrupt) return TRUE;
  // Closing the console, logging off or shutting down end the process as
  // soon as this returns: wait here, so that the run can stop cleanly (the
  // system allows it a few seconds, then ends it anyway).
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

const std::atomic<int>& WatchInterrupts() {
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  return interrupted;
}

// The ANSI code page serves where it is a code page of its own; where the
// system has made it UTF-8, there is none besides UTF-8 (and
// WideCharToMultiByte would refuse the check for look-alikes).
std::optional<std::string> CodePageToUtf8(std::string_view bytes) {
  if (GetACP() == CP_UTF8 || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  if (bytes.empty()) return std::string();
  const int narrowLength = static_cast<int>(bytes.size());
  const int length =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), narrowLength, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), narrowLength, wide.data(),
                          length) != length) {
    return std::nullopt;
  }
  return Narrow(wide);
}

std::optional<std::string> Utf8ToCodePage(std::string_view text) {
  std::wstring wide;
  if (GetACP() == CP_UTF8 || !Widen(text, wide)) return std::nullopt;
  if (wide.empty()) return std::string();
  const int wideLength = static_cast<int>(wide.size());
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength,
                                         nullptr, 0, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return std::nullopt;
  std::string result(static_cast<size_t>(length), '\0');
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, result.data(),
                          length, nullptr, &usedDefault) != length ||
      usedDefault) {
    return std::nullopt;
  }
  return result;
}

}  // namespace orvenna
