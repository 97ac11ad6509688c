#pragma once
// Runs orvenna-convert as a separate process for tests, optionally under a
// file-size limit or killed after a while.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvenna::testing {

struct ProcessResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

struct ProcessOptions {
  // Largest file the process may write (RLIMIT_FSIZE); SIGXFSZ is ignored,
  // so that a write past it fails with EFBIG.
  std::optional<long> fileSizeLimit{};
  // Sends SIGKILL after this long.
  std::optional<std::chrono::microseconds> killAfter{};
  // The working folder of the process.
  std::string workingFolder{};
};

ProcessResult RunConverter(const std::vector<std::string>& args,
                           const ProcessOptions& options = {});

}  // namespace orvenna::testing
