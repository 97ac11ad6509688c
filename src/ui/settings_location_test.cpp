/*
 * Checks which folder SettingsFolder chooses for the settings by building real program and user
 * folders under temporary directories. Each row sets what lies beside the program and whether the
 * program folder is writable. A row is skipped when the system cannot make symbolic links or does
 * not enforce the folder's permissions for this user.
 */
#include "settings_location.h"

#include <QtTest>
#include <filesystem>

#include "test_support.h"

namespace orvenna {

using testing::TempDir;
using testing::WriteFile;

class SettingsLocationTest : public QObject {
  Q_OBJECT

 private slots:
  void choosesTheProgramFolderWhereItCan_data() {
    QTest::addColumn<QString>("settingsBeside");  // "file", "link", "dangling link" or ""
    QTest::addColumn<bool>("programFolderWritable");
    QTest::addColumn<bool>("besideProgram");
    QTest::newRow("first run, writable folder") << "" << true << true;
    QTest::newRow("file beside the program") << "file" << true << true;
    QTest::newRow("file beside a read-only program") << "file" << false << true;
    QTest::newRow("link beside a read-only program") << "link" << false << true;
    // A link whose target is missing still counts, because the link itself exists beside the
    // program.
    QTest::newRow("dangling link beside a read-only program") << "dangling link" << false << true;
    QTest::newRow("first run, read-only folder") << "" << false << false;
  }

  void choosesTheProgramFolderWhereItCan() {
    QFETCH(QString, settingsBeside);
    QFETCH(bool, programFolderWritable);
    QFETCH(bool, besideProgram);
    namespace fs = std::filesystem;
    TempDir program, user, elsewhere;
    const fs::path settings = program / "settings.ini";
    if (settingsBeside == QLatin1String("file")) WriteFile(settings.string(), "a\r\nb\r\n");
    if (settingsBeside.endsWith(QLatin1String("link"))) {
      const std::string target = elsewhere / "settings.ini";
      if (settingsBeside == QLatin1String("link")) WriteFile(target, "a\r\nb\r\n");
      std::error_code error;
      fs::create_symlink(target, settings, error);
      if (error) QSKIP("symbolic links cannot be made here");
    }
    if (!programFolderWritable) {
      // Removes the owner's write permission, so no file can be created in the program folder.
      fs::permissions(program.path(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    // An administrator writes anywhere: then the check is whether a file can
    // be created, and the read-only rows say nothing.
    const bool writable = QTemporaryFile(QString::fromStdString(program / "probe-XXXXXX")).open();
    if (writable != programFolderWritable) {
      fs::permissions(program.path(), fs::perms::owner_all);
      QSKIP("permissions do not bind this user");
    }

    const QString chosen = SettingsFolder(QString::fromStdString(program.path()),
                                          QString::fromStdString(user / "orvenna"));
    // Restores write access before QCOMPARE, which returns on failure, so the temporary folder can
    // always be removed.
    fs::permissions(program.path(), fs::perms::owner_all);
    QCOMPARE(chosen, QString::fromStdString(besideProgram ? program.path() : user / "orvenna"));
    // Hidden files are counted as well, because SettingsFolder's probe file name starts with a
    // dot.
    QVERIFY(
        QDir(QString::fromStdString(program.path())).entryList(QDir::Hidden | QDir::Files).size() ==
        (settingsBeside.isEmpty() ? 0 : 1));  // the probe file is gone again
  }

  void aProgramFolderThatCannotHoldFilesSendsTheSettingsToTheUser() {
    // Holds even for an administrator: the "folder" is a file.
    TempDir base;
    WriteFile(base / "program", "not a folder");
    const QString user = QString::fromStdString(base / "user");
    // With "program" being a file, nothing can exist beside it and no file can be created in it,
    // so the user folder is chosen.
    QCOMPARE(SettingsFolder(QString::fromStdString(base / "program"), user), user);
  }
};

}  // namespace orvenna

QTEST_MAIN(orvenna::SettingsLocationTest)
#include "settings_location_test.moc"
