#pragma once
// What a conversion did: the files it wrote and every failure, with its path
// and reason, so that callers can show it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvenna {

// Why an operation failed, as far as the engine needs to tell causes apart;
// the system's own reason is kept as text beside it.
enum class ErrorCode {
  kNone,          // no failure
  kNotFound,      // no file or folder of that name
  kAccessDenied,  // not allowed
  kIsFolder,      // a folder where a file was expected
  kNotFile,       // neither an ordinary file nor a folder (a device, a pipe)
  kReservedName,  // a name the platform cannot hold as a file
  kBadLink,       // a link that leads to no ordinary file: a device, a pipe, a folder or nothing
  kNameTooLong,   // a name longer than the file system takes
  kOther,         // anything else: the reason says what
};

// What was being done to a file when it failed. Code that decides on a
// failure asks this and the ErrorCode, never the words of `what`, which are
// for people and may be changed freely.
enum class Operation : std::uint8_t {
  kOther,    // anything that no decision tells apart
  kOpen,     // opening a file to read it
  kRead,     // reading an open file
  kCreate,   // making the new file that is to take a file's place
  kWrite,    // writing the new file
  kReplace,  // putting the new file in the old one's place
};

// A failure: what failed, on which file or folder, and why. Empty (false)
// when nothing failed, so that operations return one value either way.
struct [[nodiscard]] Failure {
  ErrorCode code = ErrorCode::kNone;
  std::string what;    // what failed, as "cannot read page"
  std::string path;    // the file or folder it failed on
  std::string reason;  // the system's reason, as "Permission denied"
  Operation operation = Operation::kOther;

  explicit operator bool() const { return code != ErrorCode::kNone; }

  // The same failure, saying what failed.
  Failure as(std::string_view whatFailed) && {
    what = whatFailed;
    return std::move(*this);
  }

  // The same failure, of `failed`, said as `whatFailed`.
  Failure as(Operation failed, std::string_view whatFailed) && {
    operation = failed;
    what = whatFailed;
    return std::move(*this);
  }
};

// A name or path as it is shown to a person: as it is, or in double quotes
// with C escapes where it holds what cannot be seen or would change what is
// shown, so that no name can forge a line of output, send codes to a
// terminal or hide a space:
// - a control character (below 0x20, or DEL) as \n, \t, ... or three octal
//   digits ("Evil\nFAKE_Main.htm", "\033[2J");
// - a byte that is not part of well-formed UTF-8 as three octal digits
//   ("\233");
// - a C1 control (U+0080 to U+009F), a line or paragraph separator (U+2028,
//   U+2029) or a bidirectional mark, embedding, override or isolate (U+061C,
//   U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) as \u and four hex
//   digits ("\u202E");
// - a space at the start or the end: quoted, the space as it is.
// A quote or backslash in a quoted name is escaped too. Other spaces and
// characters outside ASCII stay as they are.
std::string ShownName(std::string_view name);

// "what: path: reason" (": reason" only where there is one), as both
// programs show a failure; the path as ShownName gives it.
std::string FormatFailure(const Failure& failure);

enum class Outcome {
  kWritten,    // a new file was put in place
  kUnchanged,  // the file already held exactly these bytes and was left alone
  kStale,      // check only: the file exists and would change
  kMissing,    // check only: the file does not exist
  kRemoved,    // a generated SRC file that belongs to no unit was removed
};

struct FileResult {
  std::string path;
  std::vector<std::string_view> sections;  // section names, SRC files only
  Outcome outcome = Outcome::kWritten;
  // kStale only: the line (from 1) of the first difference, and whether the
  // files differ in their line ends alone (CR LF against LF, say).
  std::uint64_t differingLine = 0;
  bool lineEndsOnly = false;
};

struct Report {
  std::vector<FileResult> files;
  std::vector<Failure> failures;
  // Worth saying, but not failures: "what: path", as "page belongs to no
  // unit: docs/Pump_Alarms.htm", with every name as ShownName gives it.
  std::vector<std::string> warnings;
  bool complete = true;  // false when the run stopped early

  bool ok() const { return failures.empty(); }
};

}  // namespace orvenna
