#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "convert.h"
#include "version.h"

namespace orvenna {

int ParseOptions(std::vector<std::string> args, Options& options) {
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
      "Interrupted: 130 (Ctrl-C), 143 (terminated), 129 (hang-up).");
  std::string& docFolder = options.docFolder;
  std::string& srcFolder = options.srcFolder;
  bool& toHtm = options.toHtm;
  std::string& stamp = options.stamp;
  options.jobs = DefaultWorkers();
  app.add_option("DOC_FOLDER", docFolder, "the folder of the documentation pages")->required();
  app.add_option("SRC_FOLDER", srcFolder, "the folder of the SRC files (not with --to-htm)");
  auto* toHtmFlag = app.add_flag("--to-htm", toHtm, "turn the SRC files in DOC_FOLDER into pages");
  auto* checkFlag = app.add_flag("--check", options.check,
                                 "write nothing; list SRC files that are missing or would change")
                        ->excludes(toHtmFlag);
  app.add_flag("-q,--quiet", options.quiet, "print failures and warnings only");
  app.add_flag("--strict", options.strict, "count warnings as failures");
  app.add_flag("--prune", options.prune, "remove generated SRC files that belong to no unit")
      ->excludes(toHtmFlag)
      ->excludes(checkFlag);
  app.add_option("--stamp", stamp,
                 "after a run without failure write FILE, and FILE.d with the pages it "
                 "depends on, for make and ninja")
      ->type_name("FILE")
      ->excludes(toHtmFlag)
      ->excludes(checkFlag);
  app.add_option("-j,--jobs", options.jobs,
                 "convert N units at once (default: one per processor, at most 8)")
      ->type_name("N")
      ->check(CLI::Range(1u, 64u));
  app.set_version_flag("--version", std::string(kProgram) + " " + kVersion);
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
  return kParsed;
}

}  // namespace orvenna
