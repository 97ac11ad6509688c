#pragma once
// Where "settings.ini" is read from and saved to: beside a program unpacked
// by hand into a folder its user can write, else in the user's own
// configuration folder.

#include <string>
#include <utility>

#include "env.h"

namespace orvenna {

// The folders of "settings.ini": the one whose file fills the folder boxes
// and the one whose file closing the window writes (made, with the folders
// above it, where missing).
struct SettingsPlaces {
  // One folder for both.
  SettingsPlaces(std::string folder) : read(folder), save(std::move(folder)) {}  // NOLINT
  SettingsPlaces(std::string readFrom, std::string saveTo)
      : read(std::move(readFrom)), save(std::move(saveTo)) {}
  bool operator==(const SettingsPlaces&) const = default;

  std::string read;
  std::string save;
};

// The places for a program in `programFolder` whose user keeps settings in
// `userFolder` (which need not exist yet):
// - A program in a folder of installed programs (Env::ProgramsFolders)
//   saves to `userFolder`, whoever runs it, even where it could write beside
//   itself.
// - Any other program saves beside itself where a settings.ini can be
//   written there (also through a link), else to `userFolder`.
// A program that saves beside itself reads from there too. One that saves
// to `userFolder` reads the user's file where that exists in any form, else
// a settings.ini beside the program (folders set up for a team: read, never
// written).
SettingsPlaces ChooseSettingsPlaces(const std::string& programFolder, const std::string& userFolder,
                                    Env& env = DefaultEnv());

}  // namespace orvenna
