#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <sstream>
#include <string_view>
#include <vector>

#include "convert.h"
#include "version.h"

namespace orvenna {

namespace {

constexpr std::string_view kUsage =
    "Usage: orvenna-convert [OPTIONS] DOC_FOLDER SRC_FOLDER\n"
    "  or:  orvenna-convert [OPTIONS] --to-htm DOC_FOLDER\n"
    "  or:  orvenna-convert [OPTIONS] --check DOC_FOLDER SRC_FOLDER\n";

constexpr std::string_view kDescription =
    "Turns the documentation pages in DOC_FOLDER into SRC files in SRC_FOLDER.\n"
    "With --to-htm, turns the SRC files in DOC_FOLDER back into pages.\n"
    "With --check, writes nothing and lists the SRC files that are missing or\n"
    "would change, and why.\n";

constexpr std::string_view kExitStatus =
    "Exit status:\n"
    "  0    All done; --check: everything is up to date.\n"
    "  1    A failure occurred; --check: an SRC file is missing, would change or\n"
    "       cannot be read; --strict: also a warning.\n"
    "  2    A usage error; --check: also an error that prevents the check, such\n"
    "       as a missing folder.\n"
    "  129  Hung up (SIGHUP: the terminal went away).\n"
    "  130  Interrupted by Ctrl-C (SIGINT).\n"
    "  143  Terminated (SIGTERM).\n";

// --help as programs on the command line write it, from which the manual
// page is made: the usage forms, what the program does, one line or a few
// per option ("-q, --quiet", "    --stamp FILE"), and the exit statuses.
// What an option's value must be and what it excludes is said in its words.
class PlainFormatter final : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    constexpr size_t kNameWidth = 20;  // "      --stamp FILE" and room after it
    constexpr size_t kWidth = 79;
    std::string text = std::string(kUsage) + std::string(kDescription) + "\nOptions:\n";
    for (const CLI::Option* option : app->get_options()) {
      if (option->get_positional()) continue;
      std::string name = "  ";
      const auto shorts = option->get_snames();
      name += shorts.empty() ? "    " : "-" + shorts.front() + ", ";
      name += "--" + option->get_lnames().front();
      if (option->get_type_size() != 0) {
        // The value's name, without what the option library adds to it.
        const std::string type = option->get_type_name();
        name += " " + type.substr(0, type.find(':'));
      }
      text += name;
      size_t column = name.size();
      if (column + 2 > kNameWidth) {
        text += '\n';
        column = 0;
      }
      // The description, wrapped at word boundaries under its column. An
      // option named in it stays with the word before it: a line that
      // starts with a dash would read as another option, to the shell's
      // completion as to the reader.
      std::istringstream split(option->get_description());
      std::vector<std::string> words;
      for (std::string word; split >> word;) {
        if (word.starts_with('-') && !words.empty()) {
          words.back() += ' ' + word;
        } else {
          words.push_back(word);
        }
      }
      bool first = true;
      for (const std::string& word : words) {
        if (!first && column + 1 + word.size() > kWidth) {
          text += '\n';
          column = 0;
          first = true;
        }
        if (column < kNameWidth) {
          text.append(kNameWidth - column, ' ');
          column = kNameWidth;
        } else if (!first) {
          text += ' ';
          ++column;
        }
        text += word;
        column += word.size();
        first = false;
      }
      text += '\n';
    }
    return text + "\n" + std::string(kExitStatus);
  }
};

}  // namespace

int ParseOptions(std::vector<std::string> args, Options& options) {
  CLI::App app{std::string(kDescription), kProgram};
  app.formatter(std::make_shared<PlainFormatter>());
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", std::string(kProgram) + " " + kVersion,
                       "print the version and exit");
  std::string& docFolder = options.docFolder;
  std::string& srcFolder = options.srcFolder;
  bool& toHtm = options.toHtm;
  std::string& stamp = options.stamp;
  options.jobs = DefaultWorkers();
  app.add_option("DOC_FOLDER", docFolder, "the folder of the documentation pages")->required();
  app.add_option("SRC_FOLDER", srcFolder, "the folder of the SRC files (not with --to-htm)");
  auto* toHtmFlag = app.add_flag("--to-htm", toHtm, "turn the SRC files in DOC_FOLDER into pages");
  auto* checkFlag =
      app.add_flag("--check", options.check,
                   "write nothing; list SRC files that are missing or would change (not with "
                   "--to-htm)")
          ->excludes(toHtmFlag);
  app.add_flag("-q,--quiet", options.quiet, "print failures and warnings only");
  app.add_flag("--strict", options.strict, "count warnings as failures");
  app.add_flag("--prune", options.prune,
               "remove generated SRC files that belong to no unit (not with --to-htm or --check)")
      ->excludes(toHtmFlag)
      ->excludes(checkFlag);
  app.add_option("--stamp", stamp,
                 "after a run without failure write FILE, and FILE.d with the pages it "
                 "depends on, for make and ninja (not with --to-htm or --check)")
      ->type_name("FILE")
      ->excludes(toHtmFlag)
      ->excludes(checkFlag);
  app.add_option("-j,--jobs", options.jobs,
                 "convert N units at once, 1 to 64 (default: one per processor, at most 8)")
      ->type_name("N")
      ->check(CLI::Range(1u, 64u));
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
