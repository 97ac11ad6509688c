#pragma once
// The two folder paths kept between runs in "settings.ini": two lines, the
// documentation folder and then the SRC folder, each exactly as typed.

#include <optional>
#include <string>
#include <string_view>

#include "env.h"
#include "report.h"

namespace orvenna {

inline constexpr std::string_view kSettingsName = "settings.ini";

struct Folders {
  std::string doc;
  std::string src;
};

// Reads "settings.ini" in `folder` into `folders`: the first line into doc,
// the second into src; lines after the second are ignored. Stops at the first
// failure (no file, no access, no first line, no second line): a field read
// before keeps its new text, the others keep theirs.
void LoadFolders(std::string_view folder, Folders& folders, Env& env = DefaultEnv());

// Writes "settings.ini" in `folder`: two lines, each ending in CR LF, also
// when the texts are empty. The previous file is replaced only by a complete
// new one; a settings file that is a link to a file is written through. On
// failure the previous file stays and the failure is returned.
Failure SaveFolders(std::string_view folder, const Folders& folders, Env& env = DefaultEnv());

}  // namespace orvenna
