#include "folder_picker.h"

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

}  // namespace orvenna
