// orvenna-convert: the conversions for scripts and build pipelines.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "convert.h"
#include "dependency_file.h"
#include "env.h"
#include "output_file.h"
#include "version.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr const char* kProgram = "orvenna-convert";

// Prints whole lines and flushes each at once, so that a log shows every
// finished file even when the run is cut short. A stream that cannot be
// written (a closed pipe) is given up; the run goes on.
class Output {
 public:
  explicit Output(std::FILE* stream) : stream_(stream) {}

  void line(const std::string& text) {
    if (broken_) return;
    if (std::fputs(text.c_str(), stream_) < 0 || std::fputc('\n', stream_) == EOF ||
        std::fflush(stream_) != 0) {
      broken_ = true;
    }
  }

 private:
  std::FILE* stream_;
  bool broken_ = false;
};

std::string Describe(const orvenna::FileResult& file) {
  std::string line = orvenna::ShownName(file.path);
  for (size_t i = 0; i < file.sections.size(); ++i) {
    line += i == 0 ? ": " : ", ";
    line += file.sections[i];
  }
  switch (file.outcome) {
    case orvenna::Outcome::kWritten:
      break;
    case orvenna::Outcome::kUnchanged:
      line += " (unchanged)";
      break;
    case orvenna::Outcome::kStale:
      line += file.lineEndsOnly ? " (would change: line ends only)"
                                : " (would change: first difference in line " +
                                      std::to_string(file.differingLine) + ")";
      break;
    case orvenna::Outcome::kMissing:
      line += " (missing)";
      break;
    case orvenna::Outcome::kRemoved:
      line += " (removed: no unit gives it)";
      break;
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  orvenna::PrepareConsole();
  const std::atomic<int>& interrupted = orvenna::WatchInterrupts();

  CLI::App app{
      "Turns folders of documentation pages into SRC files, and back.\n\n"
      "  orvenna-convert [OPTIONS] DOC_FOLDER SRC_FOLDER          pages -> SRC files\n"
      "  orvenna-convert [OPTIONS] --to-htm DOC_FOLDER            SRC files -> pages\n"
      "  orvenna-convert [OPTIONS] --check DOC_FOLDER SRC_FOLDER  list stale SRC files\n",
      kProgram};
  app.footer(
      "Exit status: 0 all done (--check: all up to date); 1 a failure occurred\n"
      "(--check: something is stale, missing or cannot be read); 2 usage error\n"
      "(--check: an error that prevents the check, such as a wrong folder).\n"
      "Interrupted: 130 (Ctrl-C), 143 (terminated).");
  std::string docFolder;
  std::string srcFolder;
  bool toHtm = false;
  bool check = false;
  bool quiet = false;
  bool strict = false;
  bool prune = false;
  std::string stamp;
  unsigned jobs = orvenna::DefaultWorkers();
  app.add_option("DOC_FOLDER", docFolder, "the folder of the documentation pages")->required();
  app.add_option("SRC_FOLDER", srcFolder, "the folder of the SRC files (not with --to-htm)");
  auto* toHtmFlag = app.add_flag("--to-htm", toHtm, "turn the SRC files in DOC_FOLDER into pages");
  auto* checkFlag = app.add_flag("--check", check,
                                 "write nothing; list SRC files that are missing or would change")
                        ->excludes(toHtmFlag);
  app.add_flag("-q,--quiet", quiet, "print failures and warnings only");
  app.add_flag("--strict", strict, "count warnings as failures");
  app.add_flag("--prune", prune, "remove generated SRC files that belong to no unit")
      ->excludes(toHtmFlag)
      ->excludes(checkFlag);
  app.add_option("--stamp", stamp,
                 "after a run without failure write FILE, and FILE.d with the pages it "
                 "depends on, for make and ninja")
      ->type_name("FILE")
      ->excludes(toHtmFlag)
      ->excludes(checkFlag);
  app.add_option("-j,--jobs", jobs,
                 "convert N units at once (default: one per processor, at most 8)")
      ->type_name("N")
      ->check(CLI::Range(1u, 64u));
  app.set_version_flag("--version", std::string(kProgram) + " " + orvenna::kVersion);
  // An absolute path such as /srv/docs is a folder, never an option.
  app.allow_windows_style_options(false);
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    std::string text = std::string(kProgram) + ": " + error.what() + "\n";
    // An argument that starts with '-' and is no option is most likely a
    // folder of that name.
    const std::string what = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr &&
        (what.find(": -") != std::string::npos || what.find(" -") != std::string::npos)) {
      text += "A folder whose name starts with '-' goes after '--': " + std::string(kProgram) +
              " [OPTIONS] -- DOC_FOLDER SRC_FOLDER\n";
    }
    return text + "Run '" + kProgram + " --help' for how to use it.\n";
  });

  try {
    // CLI11 takes the arguments last first.
    std::vector<std::string> args = orvenna::ProgramArguments(argc, argv);
    std::reverse(args.begin(), args.end());
    app.parse(std::move(args));
    if (toHtm && !srcFolder.empty()) {
      throw CLI::ValidationError("--to-htm takes DOC_FOLDER alone");
    }
    if (!toHtm && app.count("SRC_FOLDER") == 0) {
      throw CLI::ValidationError("DOC_FOLDER and SRC_FOLDER are both needed");
    }
    // An unset variable in a script gives an empty argument, which would
    // otherwise mean the root folder.
    if (docFolder.empty() || (!toHtm && srcFolder.empty())) {
      throw CLI::ValidationError(std::string(docFolder.empty() ? "DOC_FOLDER" : "SRC_FOLDER") +
                                 " is empty; name a folder (\".\" for the current one)");
    }
    if (app.count("--stamp") > 0 && stamp.empty()) {
      throw CLI::ValidationError("--stamp needs a file name");
    }
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? kExitOk : kExitUsage;
  }

  Output out(stdout);
  Output err(stderr);
  std::vector<std::string> pagesRead;
  orvenna::RunOptions options;
  options.onFile = [&](const orvenna::FileResult& file) {
    const bool news = file.outcome != orvenna::Outcome::kUnchanged;
    if (check ? news : !quiet) out.line(Describe(file));
  };
  options.onFailure = [&](const orvenna::Failure& failure) {
    err.line(std::string(kProgram) + ": " + orvenna::FormatFailure(failure));
  };
  options.onWarning = [&](const std::string& warning) {
    err.line(std::string(kProgram) + ": warning: " + warning);
  };
  if (!stamp.empty()) {
    options.onPageRead = [&](const std::string& page) { pagesRead.push_back(page); };
  }
  options.checkFolders = true;
  options.prune = prune;
  options.stop = &interrupted;
  options.workers = jobs;

  bool stale = false;
  if (check) {
    options.onFile = [&stale, show = options.onFile](const orvenna::FileResult& file) {
      stale = stale || file.outcome != orvenna::Outcome::kUnchanged;
      show(file);
    };
  }
  const orvenna::Report report = toHtm   ? orvenna::ConvertToHtm(docFolder, options)
                                 : check ? orvenna::CheckSrc(docFolder, srcFolder, options)
                                         : orvenna::ConvertToSrc(docFolder, srcFolder, options);

  if (const int signal = interrupted.load(); signal != 0) {
    err.line(std::string(kProgram) +
             ": interrupted; the files finished before are complete, the one being written "
             "was left as it was");
    return 128 + signal;
  }
  const bool warned = strict && !report.warnings.empty();
  if (check) {
    // A wrong folder prevents the check; a unit that failed (a page that
    // cannot be read) is one more thing that is not up to date.
    if (!report.complete) return kExitUsage;
    return stale || warned || !report.ok() ? kExitFailure : kExitOk;
  }
  if (!report.ok() || warned) return kExitFailure;

  if (!stamp.empty()) {
    orvenna::Env& env = orvenna::DefaultEnv();
    // A name that make or ninja would read as something else fails the run
    // before anything is written: no stamp, so the next build converts
    // again rather than trusting (or running) a wrong dependency.
    std::string dependencies;
    orvenna::Failure failure = orvenna::DependencyFileText(
        stamp, docFolder, pagesRead, orvenna::kSeparator == '\\', dependencies);
    // The dependency file first, so that the stamp is never older than it.
    if (!failure) {
      failure = orvenna::WriteWholeFile(env, stamp + ".d", "dependency file", dependencies);
    }
    if (!failure) {
      failure = orvenna::WriteWholeFile(env, stamp, "stamp file", "converted by orvenna-convert\n");
    }
    if (failure) {
      err.line(std::string(kProgram) + ": " + orvenna::FormatFailure(failure));
      return kExitFailure;
    }
  }
  return kExitOk;
}
