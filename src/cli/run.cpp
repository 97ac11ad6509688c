#include "run.h"

#include <string>
#include <vector>

#include "convert.h"
#include "dependency_file.h"
#include "env.h"
#include "output_file.h"

namespace orvenna {
namespace {

// Writes the stamp and its dependency file after a run without failure. A
// name that make or ninja would read as something else fails before
// anything is written: no stamp, so the next build converts again rather
// than trust (or run) a wrong dependency.
Failure WriteStamp(const Options& options, const std::vector<std::string>& pagesRead) {
  Env& env = DefaultEnv();
  std::string dependencies;
  if (Failure failure = DependencyFileText(options.stamp, options.docFolder, pagesRead,
                                           kSeparator == '\\', dependencies)) {
    return failure;
  }
  // The dependency file first, so that the stamp is never older than it.
  if (Failure failure =
          WriteWholeFile(env, options.stamp + ".d", "dependency file", dependencies)) {
    return failure;
  }
  return WriteWholeFile(env, options.stamp, "stamp file", "converted by orvenna-convert\n");
}

}  // namespace

int RunConversion(const Options& options, Output& out, Output& err,
                  const std::atomic<int>& interrupted) {
  std::vector<std::string> pagesRead;
  bool stale = false;
  RunOptions run;
  run.onFile = [&](const FileResult& file) {
    const bool news = file.outcome != Outcome::kUnchanged;
    stale = stale || news;
    if (options.check ? news : !options.quiet) out.line(Describe(file));
  };
  run.onFailure = [&](const Failure& failure) { err.line(FailureLine(failure)); };
  run.onWarning = [&](const std::string& warning) { err.line(WarningLine(warning)); };
  if (!options.stamp.empty()) {
    run.onPageRead = [&](const std::string& page) { pagesRead.push_back(page); };
  }
  run.checkFolders = true;
  run.prune = options.prune;
  run.stop = &interrupted;
  run.workers = options.jobs;

  const Report report = options.toHtm   ? ConvertToHtm(options.docFolder, run)
                        : options.check ? CheckSrc(options.docFolder, options.srcFolder, run)
                                        : ConvertToSrc(options.docFolder, options.srcFolder, run);

  if (const int signal = interrupted.load(); signal != 0) {
    err.line(std::string(kProgram) +
             ": interrupted; the files finished before are complete, the one being written "
             "was left as it was");
    return 128 + signal;
  }
  const bool warned = options.strict && !report.warnings.empty();
  if (options.check) {
    // A wrong folder prevents the check; a unit that failed (a page that
    // cannot be read) is one more thing that is not up to date.
    if (!report.complete) return kExitUsage;
    return stale || warned || !report.ok() ? kExitFailure : kExitOk;
  }
  if (!report.ok() || warned) return kExitFailure;
  if (!options.stamp.empty()) {
    if (Failure failure = WriteStamp(options, pagesRead)) {
      err.line(FailureLine(failure));
      return kExitFailure;
    }
  }
  return kExitOk;
}

}  // namespace orvenna
