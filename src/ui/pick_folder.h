#pragma once
// Choosing a folder by choosing a marker file in it.

#include <QString>
#include <string>
#include <string_view>

class QLineEdit;

namespace orvenna {

class CommonDialog;

// What one browse button asks for.
struct FolderPicker {
  QString title;
  QString filter;
  std::string marker;  // the separator and the marker file's name in upper case
};

// The marker files that the browse buttons ask for, as their dialogs name
// them: one in the folder of the pages, one in the folder of the SRC files.
inline constexpr std::string_view kDocMarkerFile = "DOC_QVZ_InitialisationLibrary_Main.htm";
inline constexpr std::string_view kSrcMarkerFile = "QVZ_DOCUMENTATION.HTM";

// A picker that asks for `markerFile`: the dialog's filter names it, and the
// chosen file's path must hold it.
FolderPicker MarkerPicker(const QString& title, std::string_view markerFile);

// The folder that a chosen file's path gives: empty unless the path, in
// upper case, holds the marker; otherwise the path with every occurrence of
// the marker removed. The letter case of the rest of the path is kept, since
// the file system here tells case apart.
QString FolderFromChosenFile(const QString& fileName, std::string_view marker);

// Shows `dialog` with the picker's title and filter, opened in the box's
// folder where that folder exists. A confirmed file sets the box to
// FolderFromChosenFile, with the platform's separators; a cancelled dialog
// leaves the box as it was.
void PickFolder(CommonDialog& dialog, const FolderPicker& picker, QLineEdit& box);

}  // namespace orvenna
