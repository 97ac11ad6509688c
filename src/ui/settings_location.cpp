#include "settings_location.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include "folder_settings.h"

namespace orvenna {
namespace {

// Whether a file can be created in `folder`, found out by creating one:
// permission bits alone do not tell (access control lists, read-only file
// systems, folders that Windows protects).
bool CanCreateFileIn(const QString& folder) {
  if (!QFileInfo(folder).isDir()) return false;
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".orvenna-probe-XXXXXX")));
  return probe.open();  // removed again when `probe` goes
}

}  // namespace

QString SettingsFolder(const QString& programFolder, const QString& userFolder) {
  const QFileInfo beside(
      QDir(programFolder)
          .filePath(QString::fromUtf8(kSettingsName.data(),
                                      static_cast<qsizetype>(kSettingsName.size()))));
  if (beside.exists() || beside.isSymLink() || CanCreateFileIn(programFolder)) {
    return programFolder;
  }
  return userFolder;
}

}  // namespace orvenna
