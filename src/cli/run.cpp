#include "run.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "convert.h"
#include "dependency_file.h"
#include "env.h"
#include "folder_index.h"
#include "names.h"
#include "output_file.h"
#include "src_layout.h"

namespace orvenna {
namespace {

// The files of the run that the stamp or its dependency file must never be:
// the unit pages in the DOC folder and the SRC files in the SRC folder, as
// they are now. Looked for only where the stamp or its dependency file
// exists: a file that does not exist is none of them.
std::vector<InputFile> FilesOfRun(Env& env, const Options& options) {
  std::vector<InputFile> files;
  FileIdentity identity;
  EntryKind kind{};
  if (env.Identify(options.stamp, identity, kind) &&
      env.Identify(options.stamp + ".d", identity, kind)) {
    return files;
  }
  const auto add = [&](const std::string& folder, auto belongs) {
    FolderIndex index;
    if (FolderIndex::Read(env, folder, index)) return;
    for (size_t i = 0; i < index.size(); ++i) {
      const FolderEntry entry = index[i];
      if (!belongs(entry.upper)) continue;
      InputFile file{{}, JoinPath(folder, entry.name)};
      if (!env.Identify(file.path, file.identity, kind)) files.push_back(std::move(file));
    }
  };
  add(options.docFolder, [](std::string_view upper) {
    return std::any_of(kSections.begin(), kSections.end(),
                       [&](const Section& section) { return upper.ends_with(section.pageEnding); });
  });
  add(options.srcFolder, [](std::string_view upper) { return upper.ends_with(kSrcEnding); });
  return files;
}

// Fails where the stamp or its dependency file could not be written as
// such whatever the run does: a folder, a device or anything else but an
// ordinary file, or one of `files`.
Failure CheckStamp(Env& env, const Options& options, const std::vector<InputFile>& files) {
  for (const std::string& path : {options.stamp, options.stamp + ".d"}) {
    FileIdentity identity;
    EntryKind kind{};
    if (Failure failure = env.Identify(path, identity, kind)) {
      // Nothing there yet, or nothing that can be told before writing.
      if (failure.code != ErrorCode::kReservedName) continue;
      return std::move(failure).as("cannot use --stamp");
    }
    if (kind != EntryKind::kFile) {
      return Failure{kind == EntryKind::kFolder ? ErrorCode::kIsFolder : ErrorCode::kNotFile,
                     "cannot use --stamp", path,
                     kind == EntryKind::kFolder ? "it is a folder" : "it is not an ordinary file"};
    }
    if (Failure failure = RefuseInput(env, path, "stamp file", files)) {
      return std::move(failure).as("cannot use --stamp");
    }
  }
  return {};
}

// Writes the stamp and its dependency file after a run without failure,
// unless either is one of `files` (the files of the run found before it) or
// of the SRC files at `written` (put in place by it). A name that make or
// ninja would read as something else fails before anything is written: no
// stamp, so the next build converts again rather than trust (or run) a
// wrong dependency.
Failure WriteStamp(const Options& options, const std::vector<std::string>& pagesRead,
                   std::vector<InputFile> files, const std::vector<std::string>& written) {
  Env& env = DefaultEnv();
  for (const std::string& path : written) {
    InputFile file{{}, path};
    EntryKind kind{};
    if (!env.Identify(path, file.identity, kind)) files.push_back(std::move(file));
  }
  std::string dependencies;
  if (Failure failure = DependencyFileText(options.stamp, options.docFolder, pagesRead,
                                           kSeparator == '\\', dependencies)) {
    return failure;
  }
  // Neither is written where either is a file of the run.
  for (const auto& [path, kind] :
       {std::pair<std::string, const char*>{options.stamp + ".d", "dependency file"},
        {options.stamp, "stamp file"}}) {
    if (Failure failure = RefuseInput(env, path, kind, files)) return failure;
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
  // The pages and SRC files that the stamp must not be, and the SRC files
  // the run puts in place, which are new files.
  std::vector<InputFile> filesOfRun;
  std::vector<std::string> written;
  if (!options.stamp.empty()) {
    filesOfRun = FilesOfRun(DefaultEnv(), options);
    if (Failure failure = CheckStamp(DefaultEnv(), options, filesOfRun)) {
      err.line(FailureLine(failure));
      return kExitUsage;
    }
  }
  std::vector<std::string> pagesRead;
  bool stale = false;
  RunOptions run;
  run.onFile = [&](const FileResult& file) {
    const bool news = file.outcome != Outcome::kUnchanged;
    stale = stale || news;
    if (!options.stamp.empty() && file.outcome == Outcome::kWritten) written.push_back(file.path);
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
    if (Failure failure = WriteStamp(options, pagesRead, std::move(filesOfRun), written)) {
      err.line(FailureLine(failure));
      return kExitFailure;
    }
  }
  return kExitOk;
}

}  // namespace orvenna
