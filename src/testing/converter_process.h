#pragma once
// Test helper: runs orvenna-convert as a separate process, with its output
// caught in files, and can kill it at a moment the test chooses.

#include <functional>
#include <string>
#include <vector>

namespace orvenna::testing {

struct ProcessResult {
  int status = -1;      // the exit status; -1 when the process was killed
  bool killed = false;  // the test killed it
  std::string out;
  std::string err;
};

struct ProcessOptions {
  // The working folder of the process; empty: the test's own.
  std::string workingFolder{};
  // Asked over and over while the process runs (on POSIX about every
  // millisecond, the wait in between woken by the process's end; on Windows
  // as fast as it can answer); when it returns true the process is killed at
  // once (SIGKILL on POSIX, TerminateProcess on Windows).
  std::function<bool()> killWhen{};
  // POSIX only: the signal that killWhen sends instead of SIGKILL (the
  // result's status then tells how the program ended), and a standard output
  // that is a pipe whose reading end is closed.
  int signal = 0;
  bool closedStdout = false;
  // The standard stream (0 input, 1 output, 2 error) that the process
  // starts without: on POSIX its descriptor is closed, on Windows its
  // handle is missing. -1: none.
  int withoutStream = -1;
};

// The converter built beside the tests (ORVENNA_CONVERT), given `args`
// (UTF-8) as they are, with no shell between.
ProcessResult RunConverter(const std::vector<std::string>& args,
                           const ProcessOptions& options = {});

}  // namespace orvenna::testing
