/*
 * Answers the desktop program's own arguments: it scans them for a request for help or for the
 * version, stopping at "--", and builds the text printed for each, with the help text naming the
 * settings file it is given.
 */
#include "command_line.h"

#include "version.h"

namespace orvenna {

CommandLineAsk ReadCommandLine(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    // Nothing after "--" is looked at, so "-- --help" opens the window.
    if (arg == "--") break;
    // The loop returns at the first match, so "--version --help" gives kVersion.
    if (arg == "--help" || arg == "-h") return CommandLineAsk::kHelp;
    if (arg == "--version") return CommandLineAsk::kVersion;
  }
  return CommandLineAsk::kWindow;
}

std::string VersionText() {
  // With kVersion as "0.1.0", this gives "orvenna 0.1.0" and a line end.
  return std::string("orvenna ") + kVersion + "\n";
}

std::string HelpText(std::string_view settingsFile) {
  return "Usage: orvenna [--help | --version]\n"
         "\n"
         "Shows a window that turns a folder of documentation pages (*_Main.htm and\n"
         "their companion pages) into SRC files: type, paste, drop or pick the two\n"
         "folders and press \"Convert from HTM to SRC\".\n"
         "\n"
         "The program takes no other options of its own; on Linux the toolkit's own\n"
         "(such as -platform or -display) are passed on to it. To convert without a\n"
         "window, in a script or a build, use orvenna-convert.\n"
         "\n"
         "The two folders are saved, when the window closes, to settings.ini: in the\n"
         "user's configuration folder for an installed program (under /usr or /opt,\n"
         "on Windows under Program Files), beside the program for a copy in a folder\n"
         "the user can write. Here that is:\n"
         "  " +
         std::string(settingsFile) + "\n";
}

}  // namespace orvenna
