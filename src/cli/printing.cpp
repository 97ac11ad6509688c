/*
 * Builds the single lines the program prints for file results, failures and warnings; Output
 * writes each one and stops using a stream after its first failed write.
 */
#include "printing.h"

#include "options.h"

namespace orvenna {

void Output::line(const std::string& text) {
  if (broken_) return;
  // If the text, the newline or the flush fails, the stream is marked broken, and every later line
  // to it is dropped without retrying.
  if (std::fputs(text.c_str(), stream_) < 0 || std::fputc('\n', stream_) == EOF ||
      std::fflush(stream_) != 0) {
    broken_ = true;
  }
}

std::string Describe(const FileResult& file) {
  std::string line = ShownName(file.path);
  // The first section follows ": " and later ones follow ", ". With no sections the path stands
  // alone, as in "s/A.HTM".
  for (size_t i = 0; i < file.sections.size(); ++i) {
    line += i == 0 ? ": " : ", ";
    line += file.sections[i];
  }
  switch (file.outcome) {
    case Outcome::kWritten:
      break;
    case Outcome::kUnchanged:
      line += " (unchanged)";
      break;
    case Outcome::kStale:
      // When only the line ends differ, no line number is shown.
      line += file.lineEndsOnly ? " (would change: line ends only)"
                                : " (would change: first difference in line " +
                                      std::to_string(file.differingLine) + ")";
      break;
    case Outcome::kMissing:
      line += " (missing)";
      break;
    case Outcome::kRemoved:
      line += " (removed: no unit gives it)";
      break;
  }
  return line;
}

std::string FailureLine(const Failure& failure) {
  return std::string(kProgram) + ": " + FormatFailure(failure);
}

std::string WarningLine(const std::string& warning) {
  return std::string(kProgram) + ": warning: " + warning;
}

}  // namespace orvenna
