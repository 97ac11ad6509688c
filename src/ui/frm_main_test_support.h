#pragma once
// What the Qt window's tests share.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>

#include "frm_main.h"

namespace orvenna {

// Types the two folders into the window's boxes and presses "Convert from
// HTM to SRC".
inline void ConvertFolders(frmMain& window, const std::string& doc, const std::string& src) {
  window.findChild<QLineEdit*>(QStringLiteral("txtDocFolder"))
      ->setText(QString::fromStdString(doc));
  window.findChild<QLineEdit*>(QStringLiteral("txtSrcFolder"))
      ->setText(QString::fromStdString(src));
  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdToSrc")), Qt::LeftButton);
}

}  // namespace orvenna
