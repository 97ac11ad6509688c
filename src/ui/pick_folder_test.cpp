/*
 * Tests PickFolder with a scripted dialog that is given queued answers, each a confirmation flag
 * and a file name, and that records the title, filter and starting folder it was shown with. The
 * table-driven test checks what the box holds after one pick, starting from a box that holds
 * "typed by hand"; the other tests check the starting folder and the case-blind filters.
 */
#include "pick_folder.h"

#include <QLineEdit>
#include <QtTest>
#include <deque>

#include "common_dialog.h"
#include "scripted_dialog.h"
#include "test_support.h"

namespace orvenna {

class PickFolderTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row holds the picker's marker, whether the dialog is confirmed, the file it returns and
  // the box text expected. A confirmed pick always overwrites the box, so a path without the
  // marker leaves the box empty rather than as typed.
  void setsTheBoxFromTheChosenFile_data() {
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("box");
    const QString doc = QStringLiteral("/DOC_QVZ_INITIALISATIONLIBRARY_MAIN.HTM");
    const QString src = QStringLiteral("/QVZ_DOCUMENTATION.HTM");
    QTest::newRow("marker found") << doc << true
                                  << "/home/Proj/Doc/DOC_QVZ_InitialisationLibrary_Main.htm"
                                  << "/home/Proj/Doc";
    QTest::newRow("marker in any case") << src << true << "/p/Src/qvz_documentation.htm"
                                        << "/p/Src";
    QTest::newRow("root of the file system") << src << true << "/QVZ_DOCUMENTATION.HTM"
                                             << "";
    QTest::newRow("another file") << src << true << "/p/Src/other.htm"
                                  << "";
    QTest::newRow("the other picker's marker")
        << src << true << "/p/Doc/DOC_QVZ_InitialisationLibrary_Main.htm"
        << "";
    // Both occurrences go, the first matched case-blind: "/p" + "/QVZ_Documentation.htm" +
    // "/QVZ_DOCUMENTATION.HTM" leaves "/p".
    QTest::newRow("marker-named folder")
        << src << true << "/p/QVZ_Documentation.htm/QVZ_DOCUMENTATION.HTM"
        << "/p";
    // The marker is removed where it stands, not cut off with what follows it: "/p" + marker +
    // "/x.htm" gives "/p/x.htm".
    QTest::newRow("marker followed by more") << src << true << "/p/QVZ_DOCUMENTATION.HTM/x.htm"
                                             << "/p/x.htm";
    // Only ASCII letters are folded, so the bytes of "ü" pass through unchanged and the folder
    // keeps its spelling.
    QTest::newRow("non-ASCII folder") << src << true << "/p/Müller/QVZ_DOCUMENTATION.HTM"
                                      << "/p/Müller";
    QTest::newRow("empty name") << src << true << ""
                                << "";
    QTest::newRow("cancelled") << src << false << ""
                               << "typed by hand";
  }

  void setsTheBoxFromTheChosenFile() {
    QFETCH(QString, marker);
    QFETCH(bool, confirmed);
    QFETCH(QString, fileName);
    QFETCH(QString, box);
    ScriptedDialog dialog;
    dialog.answers.push_back({confirmed, fileName});
    QLineEdit edit(QStringLiteral("typed by hand"));
    // The picker holds its marker as a std::string, which is compared against the UTF-8 bytes of
    // the chosen path.
    const std::string markerBytes = marker.toStdString();
    PickFolder(dialog, {QStringLiteral("Title"), QStringLiteral("a|b"), markerBytes}, edit);
    QCOMPARE(edit.text(), box);
    QCOMPARE(dialog.shownTitle, QStringLiteral("Title"));
    QCOMPARE(dialog.shownFilter, QStringLiteral("a|b"));
  }

  void opensInTheBoxFolderWhereItExists() {
    testing::TempDir dir;
    ScriptedDialog dialog;
    // There is one cancelled answer for each of the two calls below, so neither call changes the
    // box.
    dialog.answers = {{false, {}}, {false, {}}};
    QLineEdit edit(QString::fromStdString(dir.path()));
    PickFolder(dialog, {QStringLiteral("t"), QStringLiteral("f|f"), "/QVZ_DOCUMENTATION.HTM"},
               edit);
    QCOMPARE(dialog.shownInitDir, QString::fromStdString(dir.path()));
    edit.setText(QString::fromStdString(dir / "missing"));
    PickFolder(dialog, {QStringLiteral("t"), QStringLiteral("f|f"), "/QVZ_DOCUMENTATION.HTM"},
               edit);
    QCOMPARE(dialog.shownInitDir, QString());
  }

  // Going by the expected text, each letter becomes a bracket of both its cases while '_', digits
  // and '.' stay as they are; the wildcard is anchored, so a trailing "l" fails to match.
  void filtersMatchWhateverTheLetterCase() {
    QCOMPARE(NameFilters(QStringLiteral("Ab_1.htm|Ab_1.htm")),
             QStringList{QStringLiteral("Ab_1.htm ([Aa][Bb]_1.[Hh][Tt][Mm])")});
    const QRegularExpression glob(QRegularExpression::wildcardToRegularExpression(
        CaseInsensitivePattern(QStringLiteral("QVZ_DOCUMENTATION.HTM"))));
    QVERIFY(glob.match(QStringLiteral("qvz_Documentation.htm")).hasMatch());
    QVERIFY(!glob.match(QStringLiteral("qvz_Documentation.html")).hasMatch());
  }
};

}  // namespace orvenna

QTEST_MAIN(orvenna::PickFolderTest)
#include "pick_folder_test.moc"
