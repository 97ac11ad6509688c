#include "frm_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <filesystem>

#include "scripted_dialog.h"
#include "test_support.h"

namespace orvenna {

using testing::Exists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A window on a settings folder of its own, with a scripted dialog and the
// messages it would show collected.
struct Fixture {
  TempDir settings;
  ScriptedDialog* dialog = nullptr;
  QStringList messages;
  std::unique_ptr<frmMain> window;

  void open() {
    auto scripted = std::make_unique<ScriptedDialog>();
    dialog = scripted.get();
    window =
        std::make_unique<frmMain>(QString::fromStdString(settings.path()), std::move(scripted));
    window->setMessageFn([this](QWidget*, const QString& text) { messages << text; });
    window->show();
  }
  template <class T>
  T* find(const char* name) const {
    return window->findChild<T*>(QLatin1String(name));
  }
  QLineEdit* box(const char* name) const { return find<QLineEdit>(name); }
  void click(const char* name) const { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
  std::string settingsFile() const { return settings / "settings.ini"; }
};

class FrmMainTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsStandWhereTheyBelong_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    const auto row = [](const char* name, QRect twips, const char* caption, const char* tip) {
      QTest::newRow(name) << QString::fromLatin1(name) << twips << QString::fromUtf8(caption)
                          << QString::fromUtf8(tip);
    };
    row("txtDocFolder", {120, 360, 7335, 345}, "", "");
    row("cmdBrowseDocFolder", {7560, 360, 495, 375}, "", "Browse for folder");
    row("lblInfo", {180, 2340, 2775, 255}, "Brenvik", "Written by Tolvane");
    row("cmdToSrc", {5340, 1800, 2715, 375}, "Convert from HTM to SRC", "");
    row("cmdToHtm", {2520, 1800, 2715, 375}, "Convert from SRC to HTM", "");
    row("cmdExit", {5340, 2220, 2715, 375}, "Exit", "");
    row("cmdBrowseSrcFolder", {7560, 1020, 495, 375}, "", "Browse for folder");
    row("txtSrcFolder", {120, 1020, 7335, 345}, "", "");
  }

  void controlsStandWhereTheyBelong() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    Fixture f;
    f.open();
    const QWidget* w = f.window->findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->geometry(),
             QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
    QCOMPARE(w->toolTip(), toolTip);
    QString text;
    if (auto* button = qobject_cast<const QPushButton*>(w)) text = button->text();
    if (auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) text = edit->text();
    QCOMPARE(text, caption);
  }

  void windowIsFixedWithLabelsHiddenButtonAndTabOrder() {
    Fixture f;
    f.open();
    frmMain& w = *f.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Orvenna 2.0"));
    QCOMPARE(w.size(), QSize(550, 180));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags & Qt::Tool);  // not in the task bar
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowSystemMenuHint)));
    for (const int side : {16, 32}) {
      QCOMPARE(w.windowIcon().pixmap(side).toImage().size(), QSize(side, side));
    }

    const auto* cmdToHtm = f.find<QPushButton>("cmdToHtm");
    QVERIFY(!cmdToHtm->isVisible());
    QVERIFY(!cmdToHtm->isEnabled());
    for (const char* name : {"cmdBrowseDocFolder", "cmdBrowseSrcFolder"}) {
      const QImage picture = f.find<QPushButton>(name)->icon().pixmap(16).toImage();
      QCOMPARE(picture.size(), QSize(16, 16));
      QCOMPARE(picture.pixelColor(0, 0), QColor(192, 192, 192));  // light grey ground
      QCOMPARE(picture.pixelColor(2, 2), QColor(Qt::black));
    }

    for (const char* name : {"lblDocFolder", "lblSrcFolder"}) {
      const auto* label = f.find<QLabel>(name);
      QVERIFY(label->text().startsWith(QLatin1String("&Folder")));
      QVERIFY(label->buddy() != nullptr);
      QVERIFY(label->width() >= label->sizeHint().width());  // caption not clipped
    }
    QCOMPARE(f.find<QLabel>("lblDocFolder")->pos(), QPoint(8, 8));

    QStringList order;
    QWidget* at = f.box("txtDocFolder");
    for (int i = 0; i < 6; ++i, at = at->nextInFocusChain()) {
      while (!(at->focusPolicy() & Qt::TabFocus) || !at->isVisible()) at = at->nextInFocusChain();
      order << at->objectName();
    }
    QCOMPARE(order, (QStringList{"txtDocFolder", "cmdBrowseDocFolder", "cmdToSrc", "cmdExit",
                                 "cmdBrowseSrcFolder", "txtSrcFolder"}));
  }

  void loadFillsTheBoxes() {
    Fixture f;
    WriteFile(f.settingsFile(), " /doc \r\n/src\r\n");
    f.open();
    QCOMPARE(f.box("txtDocFolder")->text(), QStringLiteral(" /doc "));
    QCOMPARE(f.box("txtSrcFolder")->text(), QStringLiteral("/src"));
  }

  void convertWritesSrcFilesThenClosesAndSaves() {
    Fixture f;
    TempDir doc, src;
    WriteFile(doc / "Pump_Main.htm", "m");
    f.open();
    QSignalSpy closed(f.window.get(), &frmMain::closed);
    f.box("txtDocFolder")->setText(QString::fromStdString(doc.path()));
    f.box("txtSrcFolder")->setText(QString::fromStdString(src.path()));
    f.click("cmdToSrc");
    QVERIFY(Exists(src / "PUMP.SRC"));
    QCOMPARE(closed.count(), 1);
    QVERIFY(!f.window->isVisible());
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(ReadFile(f.settingsFile()), doc.path() + "\r\n" + src.path() + "\r\n");
  }

  void failingConvertShowsTheFailuresAndStaysOpen() {
    Fixture f;
    TempDir doc;
    WriteFile(doc / "Pump_Main.htm", "m");
    for (int i = 0; i < 11; ++i) WriteFile(doc / ("Valve" + std::to_string(i) + "_Main.htm"), "v");
    f.open();
    QSignalSpy closed(f.window.get(), &frmMain::closed);
    f.box("txtDocFolder")->setText(QString::fromStdString(doc.path()));
    f.box("txtSrcFolder")->setText(QString::fromStdString(doc / "missing"));
    f.click("cmdToSrc");
    QCOMPARE(closed.count(), 0);
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.messages[0].contains(QString::fromStdString(doc / "missing/PUMP.SRC")));
    QVERIFY(f.messages[0].contains(QStringLiteral("No such file or directory")));
    QVERIFY(f.messages[0].endsWith(QStringLiteral("\n... and 2 more")));
    QVERIFY(!Exists(f.settingsFile()));
  }

  void emptyFoldersConvertCloseAndSaveTwoEmptyLines() {
    Fixture f;
    f.open();
    f.click("cmdToSrc");
    QVERIFY(!f.window->isVisible());
    QCOMPARE(ReadFile(f.settingsFile()), std::string("\r\n\r\n"));
  }

  void exitEndsWithoutSaving() {
    Fixture f;
    WriteFile(f.settingsFile(), "old doc\r\nold src\r\n");
    f.open();
    QSignalSpy exiting(f.window.get(), &frmMain::exitRequested);
    QSignalSpy closed(f.window.get(), &frmMain::closed);
    f.box("txtDocFolder")->setText(QStringLiteral("typed"));
    f.click("cmdExit");
    QCOMPARE(exiting.count(), 1);
    QCOMPARE(closed.count(), 0);
    QCOMPARE(ReadFile(f.settingsFile()), std::string("old doc\r\nold src\r\n"));
  }

  void closingSavesTheFolders() {
    Fixture f;
    f.open();
    f.box("txtDocFolder")->setText(QStringLiteral(" typed doc"));
    f.box("txtSrcFolder")->setText(QStringLiteral("typed src "));
    QVERIFY(f.window->close());
    QCOMPARE(ReadFile(f.settingsFile()), std::string(" typed doc\r\ntyped src \r\n"));
  }

  void aFailedSaveIsShown() {
    Fixture f;
    std::filesystem::create_directory(f.settingsFile());
    f.open();
    QVERIFY(f.window->close());
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.messages[0].contains(QString::fromStdString(f.settingsFile())));
  }

  void browseButtonsFillTheirBoxes() {
    Fixture f;
    f.open();
    f.dialog->answers = {{true, "/p/Doc/doc_qvz_initialisationlibrary_main.htm"},
                         {true, "/p/Src/QVZ_DOCUMENTATION.HTM"}};
    f.click("cmdBrowseDocFolder");
    QCOMPARE(f.dialog->shownTitle, QStringLiteral("Select folder with DOC files"));
    QCOMPARE(f.dialog->shownFilter, QStringLiteral("DOC_QVZ_InitialisationLibrary_Main.htm|"
                                                   "DOC_QVZ_InitialisationLibrary_Main.htm"));
    f.click("cmdBrowseSrcFolder");
    QCOMPARE(f.dialog->shownTitle, QStringLiteral("Select folder with DOC files"));
    QCOMPARE(f.dialog->shownFilter, QStringLiteral("QVZ_DOCUMENTATION.HTM|QVZ_DOCUMENTATION.HTM"));
    QCOMPARE(f.box("txtDocFolder")->text(), QStringLiteral("/p/Doc"));
    QCOMPARE(f.box("txtSrcFolder")->text(), QStringLiteral("/p/Src"));
  }
};

}  // namespace orvenna

QTEST_MAIN(orvenna::FrmMainTest)
#include "frm_main_test.moc"
