#pragma once
// A conversion's report in the making, and the one way what a run says
// reaches the caller. Used by the conversions only.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "convert.h"
#include "folder_index.h"
#include "output_file.h"
#include "report.h"

namespace orvenna {

// Something a unit tells, kept until the units before it have told theirs.
struct PageRead {
  std::string path;
};
struct UnitFailure {  // a unit's SRC file could not be put in place
  Failure failure;
};
using Event = std::variant<FileResult, Failure, UnitFailure, std::string, PageRead>;

// A report in the making. What a run says (file results, failures,
// warnings, pages read) goes through one place, deliver(): a worker thread
// keeps it in its unit's record, to be told later on the caller's thread;
// the caller's thread tells it at once through tell(), the one place that
// turns what is said into calls of the caller's functions and the report:
// file results go to the caller's function where there is one, else into
// the report; failures and warnings go to both.
struct Run {
  Report report;
  const RunOptions& options;
  Env& env;
  std::string_view srcFolder{};  // for the one failure of an SRC folder that cannot be written
  IoBuffers buffers{};
  std::vector<Event>* record = nullptr;  // set on a worker thread: where its unit's news is kept
  bool unwritableReported = false;       // the SRC folder cannot be written

  void add(FileResult&& file) { deliver(std::move(file)); }
  void fail(Failure&& failure) { deliver(std::move(failure)); }
  void warn(std::string warning) { deliver(std::move(warning)); }
  void pageRead(const std::string& path) {
    if (options.onPageRead) deliver(PageRead{path});
  }
  // A unit's SRC file could not be put in place.
  void failUnit(Failure&& failure) { deliver(UnitFailure{std::move(failure)}); }

  // Keeps `event` for later on a worker thread, tells it at once otherwise.
  void deliver(Event&& event) {
    if (record) {
      record->push_back(std::move(event));
    } else {
      tell(std::move(event));
    }
  }

  // Tells what was said, on the caller's thread.
  void tell(Event&& event) {
    std::visit(
        [&](auto&& what) {
          using What = std::decay_t<decltype(what)>;
          if constexpr (std::is_same_v<What, FileResult>) tellFile(std::move(what));
          if constexpr (std::is_same_v<What, Failure>) tellFailure(std::move(what));
          if constexpr (std::is_same_v<What, UnitFailure>) tellUnitFailure(std::move(what.failure));
          if constexpr (std::is_same_v<What, std::string>) tellWarning(std::move(what));
          if constexpr (std::is_same_v<What, PageRead>) options.onPageRead(what.path);
        },
        std::move(event));
  }

  // Ends the run early, as after an interruption or a wrong folder.
  Report stop(Failure&& failure) {
    if (failure) fail(std::move(failure));
    report.complete = false;
    return std::move(report);
  }
  bool stopRequested() const { return options.stop && options.stop->load() != 0; }
  // `done` of the units at `mainPages` were converted and told; the next
  // one to be told is at `next`.
  void progress(const FolderIndex& index, const std::vector<std::uint32_t>& mainPages, size_t done,
                size_t next) const {
    if (!options.onProgress) return;
    options.onProgress(Progress{done, mainPages.size(),
                                next < mainPages.size() ? index[mainPages[next]].name : ""});
  }

 private:
  void tellFile(FileResult&& file) {
    if (options.onFile) {
      options.onFile(file);
    } else {
      report.files.push_back(std::move(file));
    }
  }
  void tellFailure(Failure&& failure) {
    if (options.onFailure) options.onFailure(failure);
    report.failures.push_back(std::move(failure));
  }
  void tellWarning(std::string&& warning) {
    if (options.onWarning) options.onWarning(warning);
    report.warnings.push_back(std::move(warning));
  }
  // A folder that cannot be written is said once, at the first unit told,
  // not for every unit.
  void tellUnitFailure(Failure&& failure) {
    if (NewFileRefused(failure)) {
      if (unwritableReported) return;
      unwritableReported = true;
      failure.what = "cannot write to SRC folder";
      failure.path = srcFolder;
    }
    tellFailure(std::move(failure));
  }
};

}  // namespace orvenna
