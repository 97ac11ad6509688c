#pragma once
// What orvenna-convert prints: whole lines, each flushed at once, and the
// text of each line.

#include <cstdio>
#include <string>

#include "report.h"

namespace orvenna {

// Prints whole lines and flushes each at once, so that a log shows every
// finished file even when the run is cut short. A stream that cannot be
// written (a closed pipe) is given up; the run goes on.
class Output {
 public:
  explicit Output(std::FILE* stream) : stream_(stream) {}

  void line(const std::string& text);

 private:
  std::FILE* stream_;
  bool broken_ = false;
};

// The line of standard output for one file: its path (as ShownName gives
// it), its sections, and what became of it where it was not written.
std::string Describe(const FileResult& file);

// The lines of standard error for a failure and a warning.
std::string FailureLine(const Failure& failure);
std::string WarningLine(const std::string& warning);

}  // namespace orvenna
