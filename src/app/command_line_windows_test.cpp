// orvenna.exe asked for --version or --help, as a separate process: it
// answers through a pipe, in the console of the program that started it, or
// nowhere when it has neither, and never opens its window then.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// orvenna.exe, built beside this test.
std::wstring ProgramPath() {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return self.substr(0, self.find_last_of(L"\\/") + 1) + L"orvenna.exe";
}

struct Ended {
  bool ended = false;
  DWORD code = 0;
};

// Starts orvenna.exe with `argument`, its standard output `out` (null: none
// given), in this program's console or, where `detached`, in none; waits up
// to ten seconds for it to end.
Ended RunProgram(const std::wstring& argument, HANDLE out, bool detached) {
  std::wstring line = L"\"" + ProgramPath() + L"\" " + argument;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (out) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, out != nullptr,
                      detached ? DETACHED_PROCESS : 0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start orvenna.exe: " << GetLastError();
    return {};
  }
  CloseHandle(process.hThread);
  Ended result;
  result.ended = WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0;
  if (!result.ended) TerminateProcess(process.hProcess, 1);
  GetExitCodeProcess(process.hProcess, &result.code);
  CloseHandle(process.hProcess);
  return result;
}

// What orvenna.exe writes to a pipe for `argument`.
std::string ThroughPipe(const std::wstring& argument, Ended& ended) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  EXPECT_TRUE(CreatePipe(&read, &write, &inherit, 0));
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  ended = RunProgram(argument, write, true);
  CloseHandle(write);
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(read);
  return text;
}

TEST(CommandLineTest, AnswersThroughAPipe) {
  Ended ended;
  EXPECT_EQ(ThroughPipe(L"--version", ended), "orvenna 2.0.0\n");
  EXPECT_TRUE(ended.ended);
  EXPECT_EQ(ended.code, 0u);
  const std::string help = ThroughPipe(L"--help", ended);
  EXPECT_TRUE(help.starts_with("Usage: orvenna")) << help;
  EXPECT_NE(help.find("settings.ini"), std::string::npos) << help;
  EXPECT_TRUE(ended.ended);
  EXPECT_EQ(ended.code, 0u);
}

// The text of the console's screen from row `from` on, rows joined by
// newlines with their trailing blanks gone.
std::wstring ScreenFrom(HANDLE screen, SHORT from) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  std::wstring text;
  for (SHORT row = from; row <= info.dwCursorPosition.Y; ++row) {
    std::wstring line(static_cast<size_t>(info.dwSize.X), L' ');
    DWORD got = 0;
    ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()), {0, row},
                                &got);
    line.resize(got);
    line.erase(line.find_last_not_of(L' ') + 1);
    text += line + L'\n';
  }
  return text;
}

TEST(CommandLineTest, AnswersInTheConsoleOfTheProgramThatStartedIt) {
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << GetLastError();
  const HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  CONSOLE_SCREEN_BUFFER_INFO before{};
  GetConsoleScreenBufferInfo(screen, &before);
  const Ended ended = RunProgram(L"--version", nullptr, false);
  EXPECT_TRUE(ended.ended);
  EXPECT_EQ(ended.code, 0u);
  const std::wstring shown = ScreenFrom(screen, before.dwCursorPosition.Y);
  std::string ascii;
  for (const wchar_t c : shown) ascii += c < 0x80 ? static_cast<char>(c) : '?';
  EXPECT_NE(shown.find(L"orvenna 2.0.0"), std::wstring::npos) << "the console shows:\n" << ascii;
  CloseHandle(screen);
  FreeConsole();
}

// Started from the desktop: no console, no output; it ends at once rather
// than open the window.
TEST(CommandLineTest, WithoutAConsoleEndsShowingNothing) {
  for (const wchar_t* argument : {L"--version", L"--help"}) {
    const Ended ended = RunProgram(argument, nullptr, true);
    EXPECT_TRUE(ended.ended) << "the window opened for " << argument;
    EXPECT_EQ(ended.code, 0u);
  }
}

}  // namespace
