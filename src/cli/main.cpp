// orvenna-convert: the conversions for scripts and build pipelines.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "convert.h"
#include "env.h"
#include "version.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void PrintFailures(const orvenna::Report& report) {
  for (const std::string& warning : report.warnings) {
    std::fprintf(stderr, "orvenna-convert: warning: %s\n", warning.c_str());
  }
  for (const orvenna::Failure& failure : report.failures) {
    std::fprintf(stderr, "orvenna-convert: %s\n", orvenna::FormatFailure(failure).c_str());
  }
}

std::string Describe(const orvenna::FileResult& file) {
  std::string line = file.path;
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
      line += " (would change)";
      break;
    case orvenna::Outcome::kMissing:
      line += " (missing)";
      break;
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  orvenna::PrepareConsole();
  CLI::App app{
      "Turns folders of documentation pages into SRC files, and back.\n\n"
      "  orvenna-convert [-q] DOC_FOLDER SRC_FOLDER          pages -> SRC files\n"
      "  orvenna-convert [-q] --to-htm DOC_FOLDER            SRC files -> pages\n"
      "  orvenna-convert [-q] --check DOC_FOLDER SRC_FOLDER  list stale SRC files\n",
      "orvenna-convert"};
  app.footer(
      "Exit status: 0 all done (--check: all up to date); 1 a failure occurred\n"
      "(--check: something is stale or missing); 2 usage error (--check: an error\n"
      "that prevents the check).");
  std::vector<std::string> folders;
  bool toHtm = false;
  bool check = false;
  bool quiet = false;
  app.add_option("folders", folders, "DOC_FOLDER and SRC_FOLDER (DOC_FOLDER alone with --to-htm)")
      ->expected(1, 2);
  auto* toHtmFlag = app.add_flag("--to-htm", toHtm, "turn the SRC files in DOC_FOLDER into pages");
  app.add_flag("--check", check, "write nothing; list SRC files that are missing or would change")
      ->excludes(toHtmFlag);
  app.add_flag("-q,--quiet", quiet, "print failures only");
  app.set_version_flag("--version", std::string("orvenna-convert ") + orvenna::kVersion);
  // An absolute path such as /srv/docs is a folder, never an option.
  app.allow_windows_style_options(false);

  try {
    // CLI11 takes the arguments last first.
    std::vector<std::string> args = orvenna::ProgramArguments(argc, argv);
    std::reverse(args.begin(), args.end());
    app.parse(std::move(args));
    if (folders.size() != (toHtm ? 1u : 2u)) {
      throw CLI::ValidationError(toHtm ? "--to-htm takes DOC_FOLDER alone"
                                       : "DOC_FOLDER and SRC_FOLDER are both needed");
    }
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? kExitOk : kExitUsage;
  }

  // Each file is printed as soon as it is done.
  const orvenna::FileFn print = [quiet](const orvenna::FileResult& file) {
    if (!quiet) std::printf("%s\n", Describe(file).c_str());
  };

  if (toHtm) {
    const orvenna::Report report = orvenna::ConvertToHtm(folders[0], print);
    PrintFailures(report);
    return report.ok() ? kExitOk : kExitFailure;
  }

  if (check) {
    bool stale = false;
    const orvenna::Report report =
        orvenna::CheckSrc(folders[0], folders[1], [&stale](const orvenna::FileResult& file) {
          if (file.outcome == orvenna::Outcome::kUnchanged) return;
          stale = true;
          std::printf("%s\n", Describe(file).c_str());
        });
    PrintFailures(report);
    if (!report.ok()) return kExitUsage;
    return stale ? kExitFailure : kExitOk;
  }

  const orvenna::Report report = orvenna::ConvertToSrc(folders[0], folders[1], print);
  PrintFailures(report);
  return report.ok() ? kExitOk : kExitFailure;
}
