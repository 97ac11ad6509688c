#include "settings_location.h"

#include <memory>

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

// Whether a file can be created in `folder`, found out by creating one:
// permission bits alone do not tell (access control lists, read-only file
// systems, folders that Windows protects). The trial file goes again with
// the object that holds it.
bool CanCreateFileIn(const std::string& folder, Env& env) {
  std::unique_ptr<TemporaryFile> probe;
  return !env.CreateTemporary(JoinPath(folder, kSettingsName), probe);
}

}  // namespace

std::string SettingsFolder(const std::string& programFolder, const std::string& userFolder,
                           Env& env) {
  if (SettingsExistIn(programFolder, env) || CanCreateFileIn(programFolder, env)) {
    return programFolder;
  }
  return userFolder;
}

}  // namespace orvenna
