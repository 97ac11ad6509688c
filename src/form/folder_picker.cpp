#include "folder_picker.h"

#include <algorithm>

#include "env.h"
#include "names.h"

namespace orvenna {
namespace {

// `path` with every separator written as the platform's own.
std::string WithOwnSeparators(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (IsSeparator(c)) c = kSeparator;
  }
  return out;
}

// How much of `path` (with the platform's own separators) is its root and
// stays when the path is cut back: the leading separators ("/", or "\\\\" of a
// network path, whose server and share count as root), and on Windows a
// drive ("C:") with the separator after it.
size_t RootLength(std::string_view path) {
  if (kSeparator == '\\' && path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return path.size() > 2 && path[2] == kSeparator ? 3 : 2;
  }
  const size_t separators = std::min(path.find_first_not_of(kSeparator), path.size());
  if (kSeparator == '\\' && separators == 2) {
    // \\server\share: up to the separator after the share.
    const size_t server = path.find(kSeparator, 2);
    if (server == std::string_view::npos) return path.size();
    return std::min(path.find(kSeparator, server + 1), path.size());
  }
  return separators;
}

}  // namespace

FolderPicker MarkerPicker(std::string_view title, std::string_view markerFile) {
  return {std::string(title), std::string(markerFile), std::string(markerFile),
          kSeparator + ToUpperName(markerFile)};
}

std::string FolderFromChosenFile(std::string_view fileName, std::string_view marker) {
  const std::string path = WithOwnSeparators(fileName);
  const std::string upper = ToUpperName(path);
  if (upper.find(marker) == std::string::npos) return {};
  // Remove each occurrence of the marker, letter case aside, from the path as
  // it is, left to right.
  std::string folder;
  size_t i = 0;
  bool removed = false;
  while (i < path.size()) {
    if (SameIgnoringAsciiCase(std::string_view(path).substr(i, marker.size()), marker)) {
      i += marker.size();
      removed = true;
    } else {
      folder += path[i++];
    }
  }
  // A match only through letters that upper-case into ASCII (as "ı" into
  // "I") has no counterpart in the path as it is: use the upper-case form.
  if (!removed) folder = ReplaceAll(upper, marker, "");
  return folder;
}

std::string FolderFromDroppedItem(std::string_view path, bool isFolder) {
  std::string folder = WithOwnSeparators(path);
  const size_t root = RootLength(folder);
  if (!isFolder) {
    const size_t last = folder.find_last_of(kSeparator);
    if (last == std::string::npos && root == 0) return {};  // a bare name: no folder to take
    folder.resize(last == std::string::npos || last < root ? root : last);
  }
  while (folder.size() > root && folder.back() == kSeparator) folder.pop_back();
  return folder;
}

}  // namespace orvenna
