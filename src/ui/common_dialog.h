#pragma once
// The file-open dialog that the folder pickers use, with the few members they
// rely on. FileOpenDialog shows the real dialog; tests put a scripted one in
// its place.

#include <QString>

class QWidget;

namespace orvenna {

class CommonDialog {
 public:
  virtual ~CommonDialog() = default;

  // Shows the modal file-open dialog. Returns true when the user confirmed a
  // file, whose full path is then in FileName; false when cancelled, and
  // FileName is left as it was.
  virtual bool ShowOpen() = 0;

  QString DialogTitle;
  // Pairs of a description and a pattern, all joined by "|".
  QString Filter;
  // The folder the dialog opens in; empty for the dialog's own choice.
  QString InitDir;
  QString FileName;
};

// Shows a QFileDialog. Its patterns match file names without regard to letter
// case, also on a file system that tells case apart.
class FileOpenDialog : public CommonDialog {
 public:
  explicit FileOpenDialog(QWidget* parent) : parent_(parent) {}
  bool ShowOpen() override;

 private:
  QWidget* parent_;
};

// "name.htm" -> "[nN][aA][mM][eE].[hH][tT][mM]": a wildcard pattern that
// matches whatever the letter case.
QString CaseInsensitivePattern(const QString& pattern);

// A Filter ("desc|pattern|desc|pattern") as the name filters of QFileDialog.
QStringList NameFilters(const QString& filter);

}  // namespace orvenna
