#include "common_dialog.h"

#include <QFileDialog>

namespace orvenna {

QString CaseInsensitivePattern(const QString& pattern) {
  QString out;
  for (const QChar c : pattern) {
    const QChar lower = c.toLower();
    const QChar upper = c.toUpper();
    if (lower != upper) {
      out += QLatin1Char('[') + upper + lower + QLatin1Char(']');
    } else {
      out += c;
    }
  }
  return out;
}

QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    filters << parts[i] + QStringLiteral(" (") + CaseInsensitivePattern(parts[i + 1]) +
                   QLatin1Char(')');
  }
  return filters;
}

bool FileOpenDialog::ShowOpen() {
  QFileDialog dialog(parent_, DialogTitle, InitDir);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The letter-case pattern is noise to the user: show the description alone.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Any name may be typed and confirmed; the picker decides what it means.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(NameFilters(Filter));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().constFirst();
  return true;
}

}  // namespace orvenna
