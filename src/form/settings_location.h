#pragma once
// Where "settings.ini" lives: beside the program where it can, else in the
// user's configuration folder.

#include <string>

#include "env.h"

namespace orvenna {

// The folder that holds "settings.ini": `programFolder` when the file already
// exists there (also as a symbolic link, even a dangling one) or when a file
// can be created there; otherwise `userFolder`, which need not exist yet.
// The program reads the file from this folder and saves it to the same one.
std::string SettingsFolder(const std::string& programFolder, const std::string& userFolder,
                           Env& env = DefaultEnv());

}  // namespace orvenna
