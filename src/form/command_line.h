#pragma once
// What the desktop program does with its arguments: --help and --version
// answer on standard output and end the program; anything else is the
// toolkit's, and the window opens.

#include <span>
#include <string>
#include <string_view>

namespace orvenna {

enum class CommandLineAsk { kWindow, kHelp, kVersion };

// The first of --help (or -h) and --version among `args` (without the
// program name), up to a "--"; kWindow where neither is given.
CommandLineAsk ReadCommandLine(std::span<const std::string> args);

// "orvenna 2.0.0" and a line end.
std::string VersionText();

// What the program is, that it takes no options of its own, and where its
// settings live: `settingsFile` is the settings.ini it would read.
std::string HelpText(std::string_view settingsFile);

}  // namespace orvenna
