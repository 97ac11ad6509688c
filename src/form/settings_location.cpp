#include "settings_location.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "folder_settings.h"
#include "names.h"

namespace orvenna {
namespace {

// Whether "settings.ini" stands in `folder` in any form: a file, a link, a
// dangling link, even something that cannot be read.
bool SettingsExistIn(const std::string& folder, Env& env) {
  std::unique_ptr<ReadableFile> file;
  if (!env.OpenReadable(JoinPath(folder, kSettingsName), file)) return true;
  bool found = false;
  [[maybe_unused]] const Failure ignored = env.ListFolder(folder, [&](const ListedEntry& entry) {
    if (entry.name == kSettingsName) found = true;
  });
  return found;
}

// Whether settings.ini can be written in `folder`, found out by making the
// temporary file that a save makes: permission bits alone do not tell
// (access control lists, read-only file systems, folders that Windows
// protects, a settings.ini that links elsewhere). The trial file goes again
// with the object that holds it.
bool CanSaveIn(const std::string& folder, Env& env) {
  std::unique_ptr<TemporaryFile> probe;
  return !env.CreateTemporary(JoinPath(folder, kSettingsName), probe);
}

// The names of `path` between its separators, empty ones left out; on
// Windows, which tells names apart without letter case, in upper case.
std::vector<std::string> PathParts(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    if (i > start) {
      const std::string_view part = path.substr(start, i - start);
      parts.push_back(kSeparator == '\\' ? ToUpperName(part) : std::string(part));
    }
    start = i + 1;
  }
  return parts;
}

// Whether `folder` is one of `env`'s folders of installed programs or lies
// inside one, compared name by name ("/usr/bin" is in "/usr", "/usrx" is
// not).
bool InProgramsFolder(const std::string& folder, Env& env) {
  const std::vector<std::string> parts = PathParts(folder);
  for (const std::string& programs : env.ProgramsFolders()) {
    const std::vector<std::string> prefix = PathParts(programs);
    if (!prefix.empty() && prefix.size() <= parts.size() &&
        std::equal(prefix.begin(), prefix.end(), parts.begin())) {
      return true;
    }
  }
  return false;
}

}  // namespace

SettingsPlaces ChooseSettingsPlaces(const std::string& programFolder, const std::string& userFolder,
                                    Env& env) {
  if (!InProgramsFolder(programFolder, env) && CanSaveIn(programFolder, env)) {
    return SettingsPlaces(programFolder);
  }
  const bool shared = !SettingsExistIn(userFolder, env) && SettingsExistIn(programFolder, env);
  return SettingsPlaces(shared ? programFolder : userFolder, userFolder);
}

}  // namespace orvenna
