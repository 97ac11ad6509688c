#include "pick_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <string>

#include "common_dialog.h"
#include "names.h"

namespace orvenna {
namespace {

bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    if (c != upper[i]) return false;
  }
  return true;
}

}  // namespace

QString FolderFromChosenFile(const QString& fileName, std::string_view marker) {
  const std::string path = fileName.toStdString();
  const std::string upper = ToUpperName(path);
  if (upper.find(marker) == std::string::npos) return {};
  // Remove each occurrence of the marker, letter case aside, from the path as
  // it is, left to right.
  std::string folder;
  size_t i = 0;
  bool removed = false;
  while (i < path.size()) {
    if (EqualsIgnoringAsciiCase(std::string_view(path).substr(i, marker.size()), marker)) {
      i += marker.size();
      removed = true;
    } else {
      folder += path[i++];
    }
  }
  // A match only through letters that upper-case into ASCII (as "ı" into
  // "I") has no counterpart in the path as it is: use the upper-case form.
  if (!removed) folder = ReplaceAll(upper, marker, "");
  return QString::fromStdString(folder);
}

FolderPicker MarkerPicker(const QString& title, std::string_view markerFile) {
  const QString name =
      QString::fromUtf8(markerFile.data(), static_cast<qsizetype>(markerFile.size()));
  return {title, name + QLatin1Char('|') + name, "/" + ToUpperName(markerFile)};
}

void PickFolder(CommonDialog& dialog, const FolderPicker& picker, QLineEdit& box) {
  dialog.DialogTitle = picker.title;
  dialog.Filter = picker.filter;
  const QString current = box.text();
  dialog.InitDir = !current.isEmpty() && QFileInfo(current).isDir() ? current : QString();
  if (!dialog.ShowOpen()) return;
  // The dialog gives '/' everywhere; the box shows the platform's own
  // separator, as a user there types it.
  box.setText(QDir::toNativeSeparators(FolderFromChosenFile(dialog.FileName, picker.marker)));
}

}  // namespace orvenna
