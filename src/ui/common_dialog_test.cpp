/*
 * Checks that a name filter and the glob made from it match a file name whatever the case of its
 * letters, and only that name, not a longer extension.
 */
#include "common_dialog.h"

#include <QRegularExpression>
#include <QtTest>

namespace orvenna {

class CommonDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void filtersMatchWhateverTheLetterCase() {
    // Each letter becomes a bracket of its two cases, while digits, the underscore and the dot
    // stay as written.
    QCOMPARE(NameFilters(QStringLiteral("Ab_1.htm|Ab_1.htm")),
             QStringList{QStringLiteral("Ab_1.htm ([Aa][Bb]_1.[Hh][Tt][Mm])")});
    const QRegularExpression glob(QRegularExpression::wildcardToRegularExpression(
        CaseInsensitivePattern(QStringLiteral("QVZ_DOCUMENTATION.HTM"))));
    QVERIFY(glob.match(QStringLiteral("qvz_Documentation.htm")).hasMatch());
    QVERIFY(!glob.match(QStringLiteral("qvz_Documentation.html")).hasMatch());
  }
};

}  // namespace orvenna

QTEST_MAIN(orvenna::CommonDialogTest)
#include "common_dialog_test.moc"
