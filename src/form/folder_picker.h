#pragma once
// Choosing a folder by choosing a marker file in it: what each browse button
// asks the file-open dialog for, and the folder that a chosen file gives; and
// the folder that an item dropped on a folder box gives.

#include <string>
#include <string_view>

namespace orvenna {

// The marker files that the browse buttons ask for, as their dialogs name
// them: one in the folder of the pages, one in the folder of the SRC files.
inline constexpr std::string_view kDocMarkerFile = "DOC_QVZ_InitialisationLibrary_Main.htm";
inline constexpr std::string_view kSrcMarkerFile = "QVZ_DOCUMENTATION.HTM";

// What one browse button asks for.
struct FolderPicker {
  std::string title;
  // The dialog's one file type: its description and its pattern, both the
  // marker file's name. The pattern matches whatever the letter case.
  std::string filterName;
  std::string filterPattern;
  // The platform's separator and the marker file's name in upper case.
  std::string marker;

  // "description|pattern", as the file-open dialog's filter is written.
  std::string filter() const { return filterName + '|' + filterPattern; }
};

// A picker titled `title` that asks for `markerFile`.
FolderPicker MarkerPicker(std::string_view title, std::string_view markerFile);

// The folder that a chosen file's path gives: empty unless the path, in
// upper case, holds the marker; otherwise the path with every occurrence of
// the marker removed, left to right. Separators are the platform's own in
// the result ('/' typed on Windows counts as one). The letter case of the
// rest of the path is kept, since a file system may tell case apart.
std::string FolderFromChosenFile(std::string_view fileName, std::string_view marker);

// The folder that an item dropped on a folder box gives: a folder is taken
// as it is, a file gives the folder it lies in (whatever its name: the user
// chose the item). Separators are the platform's own in the result; one at
// the end goes, except where it is the root's own ("/", "C:\\"), and a file
// in a root gives that root. Empty for a name without a folder.
std::string FolderFromDroppedItem(std::string_view path, bool isFolder);

}  // namespace orvenna
