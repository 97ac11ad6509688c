#pragma once
// What a conversion did: the files it wrote and every failure, with its path
// and reason, so that callers can show it.

#include <string>
#include <string_view>
#include <vector>

namespace orvenna {

struct Failure {
  std::string what;    // what failed, as "cannot read page"
  std::string path;    // the file or folder it failed on
  std::string reason;  // the system's reason, as "Permission denied"
  int error = 0;       // the errno behind the reason, where there is one
};

enum class Outcome {
  kWritten,    // a new file was put in place
  kUnchanged,  // the file already held exactly these bytes and was left alone
  kStale,      // check only: the file exists and would change
  kMissing,    // check only: the file does not exist
};

struct FileResult {
  std::string path;
  std::vector<std::string_view> sections;  // section names, SRC files only
  Outcome outcome = Outcome::kWritten;
};

struct Report {
  std::vector<FileResult> files;
  std::vector<Failure> failures;
  std::vector<std::string> warnings;  // worth saying, but not failures
  bool complete = true;               // false when the run stopped early

  bool ok() const { return failures.empty(); }
};

}  // namespace orvenna
