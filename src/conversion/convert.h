#pragma once
// The two conversions between documentation pages and SRC files.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "env.h"
#include "report.h"

namespace orvenna {

// How far a run has come.
struct Progress {
  size_t done = 0;   // units whose results were told
  size_t units = 0;  // units found
  // The main page of the next unit to be told (the one being converted on
  // one thread); empty after the last. Valid during the call only.
  std::string_view next;
};

struct RunOptions {
  // Receive each file's result, failure and warning as soon as it is known.
  // Where `onFile` is given, the report's `files` stays empty, so that a run
  // over any number of units needs no more memory for its results; failures
  // and warnings are also kept in the report.
  std::function<void(const FileResult&)> onFile{};
  std::function<void(const Failure&)> onFailure{};
  std::function<void(const std::string&)> onWarning{};
  // Receives the path of every page read through.
  std::function<void(const std::string&)> onPageRead{};
  // ConvertToSrc and CheckSrc: told once the units are known, then after
  // each unit's results were told, in the order of the units.
  std::function<void(const Progress&)> onProgress{};
  // ConvertToSrc and CheckSrc: check the folders before any unit (see
  // ConvertToSrc). Without it, a run over folders that hold nothing to
  // convert simply converts nothing, as the window wants.
  bool checkFolders = false;
  // ConvertToSrc only: remove the generated SRC files that belong to no unit.
  bool prune = false;
  // When it holds anything but 0 the run stops soon, with the file being
  // written left as it was; the report is then not complete.
  const std::atomic<int>* stop = nullptr;
  // Every file operation goes through it; none: DefaultEnv(). With more
  // than one worker it is used from several threads at once.
  Env* env = nullptr;
  // ConvertToSrc and CheckSrc: how many units are converted at once. With
  // more than one, units are converted on that many threads, and the
  // functions above are still called on the calling thread, in the order of
  // the units, and with the same results as one after another.
  unsigned workers = 1;
};

// As many workers as the machine has processors, at most 8.
unsigned DefaultWorkers();

// Turns every documentation unit of `docFolder` (a main page "*_Main.htm",
// letter case aside, and its companion pages) into one SRC file in
// `srcFolder`.
//
// A documentation folder that cannot be listed gives one failure and nothing
// else (the report is then not complete). With `checkFolders`, so does an SRC
// folder that cannot be listed (missing, or no folder) and a documentation
// folder without a main page. Then every unit is tried; a
// failing one keeps its previous SRC file untouched and is in the report's
// failures. A main page that is listed but cannot be opened or read (a
// broken link, no permission, an I/O error) fails its unit; so does a
// companion page that is listed but cannot be opened or read. Only a
// companion that is not there (or was gone when it was opened) leaves its
// section out. An SRC file whose bytes
// would not change is left alone (kUnchanged): no byte is written and no file
// made for it; one that would change but is read-only is a failure.
//
// Warnings name authoring mistakes: pages that look like a unit's but belong
// to none, companion pages that differ only in letter case, a page that
// starts with a byte order mark, a placeholder left half rewritten, two main
// pages that give one SRC file, and generated SRC files (they start as every
// SRC file does) that belong to no unit, which `prune` removes instead.
Report ConvertToSrc(std::string_view docFolder, std::string_view srcFolder,
                    const RunOptions& options = {});

// Like ConvertToSrc, but writes nothing: each SRC file's outcome tells
// whether it is up to date (kUnchanged), would change (kStale, with where)
// or is missing (kMissing).
Report CheckSrc(std::string_view docFolder, std::string_view srcFolder,
                const RunOptions& options = {});

// Turns every SRC file "*.src" of `docFolder` (letter case aside) back into a
// page beside it (PUMP.SRC gives PUMP.HTM) by dropping the line prefix where a
// line starts with it. Where two SRC files give one page name, the later in
// byte order is used and a warning says so. Stops at the first failure (the
// report is then not complete); pages written before stay, and the page that
// failed keeps its previous version.
Report ConvertToHtm(std::string_view docFolder, const RunOptions& options = {});

}  // namespace orvenna
