#pragma once
// The options of orvenna-convert and their parsing.

#include <string>
#include <vector>

namespace orvenna {

inline constexpr const char* kProgram = "orvenna-convert";

// Exit statuses: all done (or up to date), a failure (or stale), a usage
// error (or an error that prevents a check).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Options {
  std::string docFolder;
  std::string srcFolder;  // empty with --to-htm
  bool toHtm = false;
  bool check = false;
  bool quiet = false;
  bool strict = false;
  bool prune = false;
  std::string stamp;  // empty: no stamp
  unsigned jobs = 1;
};

// What ParseOptions returns when the program goes on to run.
inline constexpr int kParsed = -1;

// Reads the program's arguments (without the program name) into `options`.
// Returns kParsed to go on; otherwise the exit status, after --help or
// --version was printed to standard output (kExitOk) or a usage error, with
// how to use the program, to standard error (kExitUsage).
int ParseOptions(std::vector<std::string> args, Options& options);

}  // namespace orvenna
