#pragma once
// What the program takes from and gives back to its process: its arguments,
// the standard streams, the console and interruptions. One implementation
// per platform (program_posix.cpp, program_windows.cpp); the system's code
// page of code_page.h is kept there as well.

#include <atomic>
#include <string>
#include <vector>

namespace orvenna {

// The program's arguments (without the program name) as UTF-8 text: on
// Windows taken from the wide command line, never through the ANSI code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes sure that standard input, output and error are open before the
// program opens anything, so that no file it opens later takes their place
// and receives what is printed: on POSIX a closed descriptor 0, 1 or 2 gets
// the null device; on Windows a missing or invalid standard handle is
// replaced by the null device, for the system and the C runtime alike.
// False, with nothing to be done about it, when the null device cannot be
// opened; the program should end then. Call first thing in main().
bool OpenStandardStreams();

// Makes the console show UTF-8 text written to standard output and error
// (Windows); nothing to do elsewhere.
void PrepareConsole();

// Turns an interruption (SIGINT, SIGTERM and SIGHUP, each unless it is
// ignored already; on Windows Ctrl-C, Ctrl-Break and closing the console)
// into a request to stop: the flag returned then holds the signal's number
// (2 for an interrupt, 15 for a termination, 1 for a hang-up). A second one
// ends the process at once. On POSIX a write to a closed pipe also fails with an
// error instead of ending the process. Call once, early.
const std::atomic<int>& WatchInterrupts();

}  // namespace orvenna
