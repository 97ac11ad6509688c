/*
 * Tests ReadCommandLine's choice between opening the window, showing help and showing the version,
 * and checks the start, a phrase and the end of HelpText's output.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvenna {
namespace {

// The table pins down these rules: the first of "--help", "-h" or "--version" decides; options
// before it such as "-platform xcb" are passed over; nothing after "--" counts; only exact
// spellings match.
TEST(CommandLineTest, HelpAndVersionWhereverTheyStandBeforeADoubleDash) {
  const struct {
    std::vector<std::string> args;
    CommandLineAsk ask;
  } cases[] = {
      {{}, CommandLineAsk::kWindow},
      {{"-platform", "offscreen"}, CommandLineAsk::kWindow},
      {{"--help"}, CommandLineAsk::kHelp},
      {{"-h"}, CommandLineAsk::kHelp},
      {{"--version"}, CommandLineAsk::kVersion},
      {{"-platform", "xcb", "--version", "--help"}, CommandLineAsk::kVersion},
      {{"--help", "--version"}, CommandLineAsk::kHelp},
      {{"--", "--help"}, CommandLineAsk::kWindow},
      {{"--helpme", "-version", "--HELP"}, CommandLineAsk::kWindow},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Each argument is followed by a space, so a failing case names its arguments; an empty list
    // prints nothing.
    for (const std::string& arg : c.args) shown += arg + ' ';
    EXPECT_EQ(ReadCommandLine(c.args), c.ask) << shown;
  }
}

TEST(CommandLineTest, HelpNamesTheSettingsFile) {
  const std::string help = HelpText("/home/u/.config/orvenna/settings.ini");
  EXPECT_TRUE(help.starts_with("Usage: orvenna")) << help;
  EXPECT_NE(help.find("no other options"), std::string::npos) << help;
  // The settings path is expected alone on the last, indented line.
  EXPECT_TRUE(help.ends_with("\n  /home/u/.config/orvenna/settings.ini\n")) << help;
}

}  // namespace
}  // namespace orvenna
