/*
 * Drives the Qt window frmMain end to end. Each test builds a window on a temporary settings
 * folder, types or drops folders into its boxes, presses its buttons or keys, and waits for any
 * conversion to end. It then checks the window's state, the messages it would have shown and the
 * settings file. Fixture wraps that flow: open() installs a scripted dialog and a message function
 * that records text, details and visibility, so no real message box blocks the test. Tests that
 * need a held run build the window directly on a GateEnv instead. Geometry is checked in pixels,
 * the layout's twips divided by 15.
 */
#include "frm_main.h"

#include "frm_main_test_support.h"

#include <QAbstractButton>
#include <QCompleter>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <filesystem>

#include "gate_env.h"
#include "scripted_dialog.h"
#include "test_support.h"

namespace orvenna {

using testing::Exists;
using testing::MakeFolder;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A window on a settings folder of its own, with a scripted dialog and the
// messages it would show collected (with whether the window was still open).
struct Fixture {
  // The settings folder of this window alone; a test may write settingsFile() before open() so
  // that the window's load fills the boxes from it.
  TempDir settings;
  // Points into the dialog the window owns once open() has run; null before that, and valid only
  // while window lives.
  ScriptedDialog* dialog = nullptr;
  // Parallel lists with one entry per message shown: its text, its details and whether the window
  // was still visible when it came.
  QStringList messages;
  QStringList details;
  QList<bool> openAtMessage;
  std::unique_ptr<frmMain> window;

  // The raw pointer is taken before the unique_ptr moves into the window, and the message function
  // is set before show(), so a run's messages never reach the real ShowWarning box.
  void open() {
    auto scripted = std::make_unique<ScriptedDialog>();
    dialog = scripted.get();
    window = std::make_unique<frmMain>(settings.path(), std::move(scripted));
    // Returning at once stands for the user having read the message; the lambda reads window
    // through this, so it must not outlive the fixture.
    window->setMessageFn([this](QWidget*, const QString& text, const QString& detailText) {
      messages << text;
      details << detailText;
      openAtMessage << window->isVisible();
    });
    window->show();
  }
  // Searches every descendant by object name; null when no child of type T carries that name.
  template <class T>
  T* find(const char* name) const {
    return window->findChild<T*>(QLatin1String(name));
  }
  QLineEdit* box(const char* name) const { return find<QLineEdit>(name); }
  // A left click on the named push button, as a user's would be, so it goes through the clicked
  // signal the window connects.
  void click(const char* name) const { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
  // Waits for a conversion started by a click to end.
  bool runEnds() const {
    // Processes events while polling for up to 20 seconds; true at once when no run started, so
    // tests that expect nothing to start can still wait on it.
    return QTest::qWaitFor([this] { return !window->converting(); }, 20000);
  }
  // Types the two folders into their boxes.
  void setFolders(const std::string& doc, const std::string& src) const {
    // setText sends no key press, so neither box gets its folder completer from this.
    box("txtDocFolder")->setText(QString::fromStdString(doc));
    box("txtSrcFolder")->setText(QString::fromStdString(src));
  }
  // The file the window loads when built and saves through its unload step.
  std::string settingsFile() const { return settings / "settings.ini"; }
};

// Every slot makes its own Fixture or window, so no two tests share a window, a settings file or
// folders.
class FrmMainTest : public QObject {
  Q_OBJECT

 private slots:
  // One row per control the layout places at a fixed size; the two folder labels are left out
  // because they size themselves to their captions.
  void controlsStandWhereTheyBelong_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("pixels");  // the layout's twips, 15 to a pixel
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("toolTip");
    const auto row = [](const char* name, QRect pixels, const char* caption, const char* tip) {
      QTest::newRow(name) << QString::fromLatin1(name) << pixels << QString::fromUtf8(caption)
                          << QString::fromUtf8(tip);
    };
    // Worked example: 120 / 15 = 8, 360 / 15 = 24, 7335 / 15 = 489 and 345 / 15 = 23, integer
    // division as in Px.
    row("txtDocFolder", {8, 24, 489, 23}, "", "");  // 120, 360, 7335 x 345 twips
    // No caption: the binoculars picture is the button's only face, so its tool tip carries its
    // meaning.
    row("cmdBrowseDocFolder", {504, 24, 33, 25}, "", "Browse for folder");  // 7560, 360, 495 x 375
    row("lblInfo", {12, 156, 185, 17}, "Brenvik", "Written by Tolvane");    // 180, 2340, 2775 x 255
    row("cmdToSrc", {356, 120, 181, 25}, "Convert from HTM to SRC", "");  // 5340, 1800, 2715 x 375
    // cmdToHtm is placed like any other row even though it starts hidden and disabled; geometry is
    // set before the shown check.
    row("cmdToHtm", {168, 120, 181, 25}, "Convert from SRC to HTM", "");  // 2520, 1800, 2715 x 375
    row("cmdExit", {356, 148, 181, 25}, "Exit", "");                      // 5340, 2220, 2715 x 375
    row("cmdBrowseSrcFolder", {504, 68, 33, 25}, "", "Browse for folder");  // 7560, 1020, 495 x 375
    row("txtSrcFolder", {8, 68, 489, 23}, "", "");                          // 120, 1020, 7335 x 345
  }

  // A fresh window per row; the text is read through whichever of the three widget types the
  // control is, and a text box's is empty with no settings file.
  void controlsStandWhereTheyBelong() {
    QFETCH(QString, name);
    QFETCH(QRect, pixels);
    QFETCH(QString, caption);
    QFETCH(QString, toolTip);
    Fixture f;
    f.open();
    const QWidget* w = f.window->findChild<QWidget*>(name);
    QVERIFY(w);
    // An exact rectangle: font fitting changes fonts, never the geometry of these controls.
    QCOMPARE(w->geometry(), pixels);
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
    // 550 x 180 comes from the client area's twips through Px; the fixed size makes minimum and
    // maximum equal, as checked next.
    QCOMPARE(w.size(), QSize(550, 180));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags & Qt::Tool);  // not in the task bar
    QVERIFY(flags & Qt::CustomizeWindowHint);
    // CustomizeWindowHint without these hints asks for a frame with a title only: no close button,
    // minimise, maximise or system menu.
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint |
                       Qt::WindowSystemMenuHint)));
    // The program icon must render at both the small and the large icon size.
    for (const int side : {16, 32}) {
      QCOMPARE(w.windowIcon().pixmap(side).toImage().size(), QSize(side, side));
    }

    const auto* cmdToHtm = f.find<QPushButton>("cmdToHtm");
    // Hidden and disabled from the start; after a run RunEnded enables every direct child except
    // this one, so it stays off.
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
    // 16 pixels above its box at (8, 24): 24 - 16 = 8.
    QCOMPARE(f.find<QLabel>("lblDocFolder")->pos(), QPoint(8, 8));

    // Walks the focus chain from the doc box, skipping controls that take no Tab focus or are not
    // visible. Labels and the hidden cmdToHtm drop out, and six stops cover each focusable control
    // once.
    QStringList order;
    QWidget* at = f.box("txtDocFolder");
    for (int i = 0; i < 6; ++i, at = at->nextInFocusChain()) {
      while (!(at->focusPolicy() & Qt::TabFocus) || !at->isVisible()) at = at->nextInFocusChain();
      order << at->objectName();
    }
    // The order of kControls' rows, as createControls chains them with setTabOrder.
    QCOMPARE(order, (QStringList{"txtDocFolder", "cmdBrowseDocFolder", "cmdToSrc", "cmdExit",
                                 "cmdBrowseSrcFolder", "txtSrcFolder"}));
  }

  void loadFillsTheBoxes() {
    Fixture f;
    // The first line keeps its leading and trailing spaces; only the CRLF ending is removed when
    // loading.
    WriteFile(f.settingsFile(), " /doc \r\n/src\r\n");
    f.open();
    QCOMPARE(f.box("txtDocFolder")->text(), QStringLiteral(" /doc "));
    QCOMPARE(f.box("txtSrcFolder")->text(), QStringLiteral("/src"));
  }

  // A clean run closes the window through its unload step: closed fires once, no message is shown,
  // and the file holds both folders, each line ended with CRLF.
  void convertWritesSrcFilesThenClosesAndSaves() {
    Fixture f;
    TempDir doc, src;
    WriteFile(doc / "Pump_Main.htm", "m");
    f.open();
    QSignalSpy closed(f.window.get(), &frmMain::closed);
    f.setFolders(doc.path(), src.path());
    f.click("cmdToSrc");
    QVERIFY(f.runEnds());
    // Pump_Main.htm yields PUMP.SRC.
    QVERIFY(Exists(src / "PUMP.SRC"));
    QCOMPARE(closed.count(), 1);
    QVERIFY(!f.window->isVisible());
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(ReadFile(f.settingsFile()), doc.path() + "\r\n" + src.path() + "\r\n");
  }

  // Twelve folders carry the names of the SRC files the VALVE pages would write, so those twelve
  // fail while PUMP is written.
  void failingConvertShowsTheFailuresAndStaysOpen() {
    Fixture f;
    TempDir doc;
    WriteFile(doc / "Pump_Main.htm", "m");
    for (int i = 0; i < 12; ++i) WriteFile(doc / ("VALVE" + std::to_string(i) + "_Main.htm"), "v");
    f.open();
    QSignalSpy closed(f.window.get(), &frmMain::closed);
    TempDir src;
    for (int i = 0; i < 12; ++i) MakeFolder(src / ("VALVE" + std::to_string(i) + ".SRC"));
    f.setFolders(doc.path(), src.path());
    f.click("cmdToSrc");
    QVERIFY(f.runEnds());
    QCOMPARE(closed.count(), 0);
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.messages.size(), 1);
    // The heading comes first. The line for this kind, checked next, names three entries in text
    // order, so VALVE10 and VALVE11 come before VALVE2, followed by an ellipsis.
    QVERIFY(f.messages[0].startsWith(QStringLiteral("Not every page could be converted:\n")));
    // A line per kind in the message, every entry with its full path in the details.
    QVERIFY(
        f.messages[0].endsWith(QStringLiteral(" (12): VALVE0.SRC, VALVE10.SRC, VALVE11.SRC, ...")));
    // Twelve entries, a line each, with no break after the last: eleven line breaks.
    QCOMPARE(f.details[0].count(QLatin1Char('\n')), 11);
    QVERIFY(f.details[0].contains(QString::fromStdString(src / "VALVE9.SRC")));
    // A failed run keeps the window open and saves nothing yet, so no settings file exists.
    QVERIFY(!Exists(f.settingsFile()));
  }

  // With both boxes empty, only the missing documentation folder is reported, and runEnds is true
  // at once.
  void emptyFoldersAreNotConverted() {
    Fixture f;
    f.open();
    f.click("cmdToSrc");
    QVERIFY(f.runEnds());
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.messages,
             QStringList{QStringLiteral("Type or pick the folder with the HTM files.")});
    // Closing then saves the two empty folders as two bare CRLF lines.
    QVERIFY(f.window->close());
    QCOMPARE(ReadFile(f.settingsFile()), std::string("\r\n\r\n"));
  }

  // Every way out of the window, and the keys that do nothing: whether the
  // program ends at once, the window closes, and what the settings file then
  // holds (the folders typed, or what it held before).
  void waysOut_data() {
    QTest::addColumn<QString>("target");  // the control that gets the input
    QTest::addColumn<int>("key");         // 0: a mouse click; -1: the window is closed
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<QString>("outcome");  // "exit", "closed" or "open"
    const auto row = [](const char* name, const char* target, int key, bool keypad,
                        const char* outcome) {
      QTest::newRow(name) << QString::fromLatin1(target) << key << keypad
                          << QString::fromLatin1(outcome);
    };
    // -1 closes the window as the window manager would, and the unload step saves the folders
    // typed.
    row("closed by the window manager", "frmMain", -1, false, "closed");
    // Exit, whatever the key, emits exitRequested and skips the unload. The file keeps its old
    // contents and the window is still visible.
    row("Exit clicked", "cmdExit", 0, false, "exit");
    row("Space on Exit", "cmdExit", Qt::Key_Space, false, "exit");
    row("Enter on Exit", "cmdExit", Qt::Key_Return, false, "exit");
    row("keypad Enter on Exit", "cmdExit", Qt::Key_Enter, true, "exit");
    // A successful conversion closes the window once the run has ended, saving the typed folders.
    row("convert clicked", "cmdToSrc", 0, false, "closed");
    row("Enter on convert", "cmdToSrc", Qt::Key_Return, false, "closed");
    row("keypad Enter on convert", "cmdToSrc", Qt::Key_Enter, true, "closed");
    // The window is a plain QWidget with no reject step, so Escape does nothing here.
    row("Escape", "txtDocFolder", Qt::Key_Escape, false, "open");
    row("Escape on Exit", "cmdExit", Qt::Key_Escape, false, "open");
    // No button has the focus and the window has no default button, so Enter in a box presses
    // nothing.
    row("Enter in a text box", "txtSrcFolder", Qt::Key_Return, false, "open");
  }

  void waysOut() {
    QFETCH(QString, target);
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(QString, outcome);
    Fixture f;
    TempDir doc, src;
    WriteFile(doc / "Pump_Main.htm", "m");
    // Old contents unlike the typed folders show whether a way out saved: only the "closed" rows
    // overwrite them.
    const std::string before = "old doc\r\nold src\r\n";
    WriteFile(f.settingsFile(), before);
    f.open();
    QSignalSpy exiting(f.window.get(), &frmMain::exitRequested);
    QSignalSpy closed(f.window.get(), &frmMain::closed);
    f.setFolders(doc.path(), src.path());

    // "frmMain" names the window itself; any other target is a child found by its object name.
    QWidget* w =
        target == QLatin1String("frmMain") ? f.window.get() : f.window->findChild<QWidget*>(target);
    QVERIFY(w);
    if (key == -1) {
      QVERIFY(f.window->close());
    } else if (key == 0) {
      QTest::mouseClick(w, Qt::LeftButton);
    } else {
      // The focus moves first, as a user's key goes to the focused control.
      w->setFocus();
      // A keypad Enter carries KeypadModifier, as a real keypad press does.
      QTest::keyClick(w, static_cast<Qt::Key>(key), keypad ? Qt::KeypadModifier : Qt::NoModifier);
    }
    // Waited on in every row, since a convert row's close comes only after its run.
    QVERIFY(f.runEnds());

    QCOMPARE(exiting.count(), outcome == QLatin1String("exit") ? 1 : 0);
    QCOMPARE(closed.count(), outcome == QLatin1String("closed") ? 1 : 0);
    QCOMPARE(f.window->isVisible(), outcome != QLatin1String("closed"));
    QCOMPARE(ReadFile(f.settingsFile()), outcome == QLatin1String("closed")
                                             ? doc.path() + "\r\n" + src.path() + "\r\n"
                                             : before);
    // No row shows a message: the folders exist and PUMP.SRC can be written.
    QVERIFY(f.messages.isEmpty());
  }

  // A folder where settings.ini belongs makes the save fail. The close still succeeds, and the
  // message names the file.
  void aFailedSaveIsShown() {
    Fixture f;
    std::filesystem::create_directory(f.settingsFile());
    f.open();
    QVERIFY(f.window->close());
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.messages[0].startsWith(QStringLiteral("The folders could not be saved:\n")));
    QVERIFY(f.messages[0].contains(QString::fromStdString(f.settingsFile())));
  }

  // The heading names what went wrong: the run could not start, no unit was
  // written, or some were.
  void failureHeadingFitsWhatFailed_data() {
    // Each row breaks a different part of the run. A missing folder stops it before any unit,
    // while a folder named VALVE.SRC blocks that unit alone and PUMP is still written.
    QTest::addColumn<bool>("docFolderExists");
    QTest::addColumn<bool>("srcFolderExists");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("entry");
    QTest::newRow("documentation folder missing") << false << true << "Nothing was converted:"
                                                  << "cannot list folder";
    QTest::newRow("SRC folder missing") << true << false << "Nothing was converted:"
                                        << "cannot use SRC folder";
    QTest::newRow("one SRC file in the way") << true << true << "Not every page could be converted:"
                                             << "VALVE.SRC";
  }

  void failureHeadingFitsWhatFailed() {
    QFETCH(bool, docFolderExists);
    QFETCH(bool, srcFolderExists);
    QFETCH(QString, heading);
    QFETCH(QString, entry);
    Fixture f;
    TempDir base;
    // Both paths lie under one base folder, so a missing folder is simply one never created.
    const std::string doc = base / "doc", src = base / "src";
    if (docFolderExists) {
      std::filesystem::create_directory(doc);
      WriteFile(doc + "/Pump_Main.htm", "p");
      WriteFile(doc + "/Valve_Main.htm", "v");
    }
    if (srcFolderExists) {
      std::filesystem::create_directory(src);
      std::filesystem::create_directory(src + "/VALVE.SRC");  // a folder where a file belongs
    }
    f.open();
    f.setFolders(doc, src);
    f.click("cmdToSrc");
    QVERIFY(f.runEnds());
    QCOMPARE(f.messages.size(), 1);
    // SkipEmptyParts drops blank lines, so value(0) is the heading; on a message without lines it
    // returns an empty string and the compare fails rather than crashing.
    const QStringList lines = f.messages[0].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), heading);
    QVERIFY2(f.messages[0].contains(entry), qPrintable(f.messages[0]));
    QVERIFY(f.window->isVisible());
  }

  void warningsAreShownThenTheWindowCloses() {
    Fixture f;
    TempDir doc, src;
    WriteFile(doc / "Pump_Main.htm", "a");
    WriteFile(doc / "PUMP_MAIN.htm", "b");  // both give PUMP.SRC
    f.open();
    QSignalSpy closed(f.window.get(), &frmMain::closed);
    f.setFolders(doc.path(), src.path());
    f.click("cmdToSrc");
    QVERIFY(f.runEnds());
    QVERIFY(Exists(src / "PUMP.SRC"));
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(f.openAtMessage, QList<bool>{true});  // shown before the window goes
    QVERIFY(f.messages[0].startsWith(QStringLiteral("Every SRC file was written, with warnings:")));
    // Both page names, listed in byte order, where "U" sorts before "u".
    QVERIFY(f.messages[0].contains(QStringLiteral(": PUMP_MAIN.htm and Pump_Main.htm")));
    QVERIFY(f.details[0].contains(QString::fromStdString(doc / "PUMP_MAIN.htm")));
    QVERIFY(f.details[0].contains(QString::fromStdString(doc / "Pump_Main.htm")));
    QCOMPARE(closed.count(), 1);
    QVERIFY(!f.window->isVisible());
    // Warnings do not stop the close; the folders are saved as after a clean run.
    QCOMPARE(ReadFile(f.settingsFile()), doc.path() + "\r\n" + src.path() + "\r\n");
  }

  // The one-folder constructor, on a folder two levels deep that does not exist yet, so saving
  // must create it. Any message fails the test through QFAIL, which returns from the lambda.
  void savingCreatesAMissingSettingsFolder() {
    TempDir base;
    frmMain window(base / "config/orvenna");
    window.setMessageFn(
        [](QWidget*, const QString& text, const QString&) { QFAIL(qPrintable(text)); });
    window.show();
    QVERIFY(window.close());
    // Nothing was typed, so the file holds two empty lines.
    QCOMPARE(ReadFile(base / "config/orvenna/settings.ini"), std::string("\r\n\r\n"));
  }

  // Captions keep to their controls' twips, whatever the application font:
  // a caption that does not fit gets a smaller font, and only then.
  void captionsFitAtEveryFontSize_data() {
    // At 9 pt the captions fit as they are; 11 and 14 pt need shrinking. The last row sets the
    // font after showing, so the fitting comes from changeEvent's FontChange.
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("whileOpen");  // the font changes after the window is shown
    QTest::newRow("9 pt") << 9.0 << false;
    QTest::newRow("11 pt") << 11.0 << false;
    QTest::newRow("14 pt") << 14.0 << false;
    QTest::newRow("14 pt while open") << 14.0 << true;
  }

  void captionsFitAtEveryFontSize() {
    QFETCH(qreal, points);
    QFETCH(bool, whileOpen);
    const QFont before = QApplication::font();
    // A named family, so the measurements rest less on the platform's default font.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    if (!whileOpen) QApplication::setFont(font);
    Fixture f;
    f.open();
    if (whileOpen) QApplication::setFont(font);
    // Restores the application font even when a check returns early, so later tests see the old
    // font.
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });

    QCOMPARE(f.window->size(), QSize(550, 180));
    for (const char* name : {"cmdToSrc", "cmdExit"}) {
      const auto* button = f.find<QPushButton>(name);
      // Size stays 2715 x 375 twips, 181 x 25 pixels, at every font size; only the font is
      // changed.
      QCOMPARE(button->size(), QSize(181, 25));
      const QFontMetrics metrics(button->font());
      // Room for the text inside the button's frame, with a little to spare.
      QVERIFY2(metrics.horizontalAdvance(button->text()) + 8 <= button->width(), name);
      QVERIFY2(metrics.height() <= button->height() - 4, name);
    }
    for (const char* name : {"txtDocFolder", "txtSrcFolder"}) {
      const auto* box = f.box(name);
      // 345 twips is 23 pixels; the font must leave 2 pixels above and below inside it.
      QCOMPARE(box->height(), 23);
      QVERIFY2(QFontMetrics(box->font()).height() <= box->height() - 4, name);
    }
    const std::pair<const char*, const char*> labels[] = {{"lblDocFolder", "txtDocFolder"},
                                                          {"lblSrcFolder", "txtSrcFolder"}};
    for (const auto& [name, below] : labels) {
      const auto* label = f.find<QLabel>(name);
      // Labels sit 16 pixels above their boxes at every size, because adjustSize changes their
      // size, not their place.
      QCOMPARE(label->pos(), f.box(below)->pos() - QPoint(0, 16));
      QVERIFY2(label->size().expandedTo(label->sizeHint()) == label->size(), name);  // not clipped
      QVERIFY2(label->geometry().bottom() < f.box(below)->y(), name);  // not over the box
    }
    const auto* info = f.find<QLabel>("lblInfo");
    QCOMPARE(info->geometry(), QRect(12, 156, 185, 17));
    // lblInfo keeps its own 185 x 17 and shrinks its font to fit that height.
    QVERIFY(QFontMetrics(info->font()).height() <= info->height());

    if (points == 9.0) {  // the usual size: every control keeps the application font
      for (const QWidget* w : f.window->findChildren<QWidget*>()) {
        // Each child keeps 9 pt, because FitFont sets a font only when shrinking has changed it.
        QCOMPARE(w->font().pointSizeF(), 9.0);
      }
    } else {  // the long caption no longer fits the application font
      // Shrinking goes down in half points, so any size below the application font shows it
      // happened.
      QVERIFY(f.find<QPushButton>("cmdToSrc")->font().pointSizeF() < points);
    }
  }

  void windowReturnsFromMaximisedAndFullScreen_data() {
    QTest::addColumn<Qt::WindowState>("state");
    QTest::newRow("maximised") << Qt::WindowMaximized;
    QTest::newRow("full screen") << Qt::WindowFullScreen;
  }

  void windowReturnsFromMaximisedAndFullScreen() {
    QFETCH(Qt::WindowState, state);
    Fixture f;
    f.open();
    // changeEvent undoes the state on a queued call, so the test retries until the event loop has
    // run it and the fixed size is back.
    f.window->setWindowState(state);
    QTRY_COMPARE(f.window->windowState(), Qt::WindowNoState);
    QTRY_COMPARE(f.window->size(), QSize(550, 180));
  }

  // A run held in the middle of a unit: the window stays alive, shows the
  // busy cursor and, after a moment, the progress with Cancel focused; only
  // the ways out take input. Escape cancels: the unit being converted is
  // dropped, its SRC file left as it was, and the message says how far the
  // run came.
  void aLongRunShowsProgressAndCancels() {
    TempDir settings, doc, src;
    // Four pages, each a unit of its own.
    for (const char* unit : {"A", "B", "C", "D"})
      WriteFile(doc / (std::string(unit) + "_Main.htm"), "x");
    testing::GateEnv gate("C_Main.htm");
    // A null dialog makes the window build its own FileOpenDialog, unused here; the gate serves
    // every file operation.
    frmMain window(settings.path(), nullptr, nullptr, gate);
    QStringList messages;
    window.setMessageFn([&](QWidget*, const QString& text, const QString&) { messages << text; });
    window.show();
    ConvertFolders(window, doc.path(), src.path());
    auto* convert = window.findChild<QPushButton*>(QStringLiteral("cmdToSrc"));
    // From here the run is held, so the busy state can be checked without racing the run's end.
    gate.WaitUntilReached();
    QVERIFY(window.converting());
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // RunStarted disabled every direct child of the window but Exit.
    QVERIFY(!convert->isEnabled());
    QVERIFY(!window.findChild<QLineEdit*>(QStringLiteral("txtDocFolder"))->isEnabled());
    QVERIFY(window.findChild<QPushButton*>(QStringLiteral("cmdExit"))->isEnabled());
    // The progress dialog comes later than the run's start, so the test retries instead of
    // checking at once.
    QTRY_VERIFY(window.progressDialog() != nullptr);
    QDialog* progress = window.progressDialog();
    auto* cancel = progress->findChild<QPushButton*>(QStringLiteral("cmdCancel"));
    QVERIFY(cancel && cancel->hasFocus());
    // Fixed, without minimise or maximise, and clear of the folder boxes.
    QCOMPARE(progress->minimumSize(), progress->maximumSize());
    QVERIFY(!(progress->windowFlags() & Qt::WindowMinMaxButtonsHint));
    for (const char* name : {"txtDocFolder", "txtSrcFolder"}) {
      const QWidget* folderBox = window.findChild<QLineEdit*>(QLatin1String(name));
      // The box's rectangle on screen, against the dialog's frame. placeProgress puts that frame
      // below the lower box plus 120 twips, 8 pixels.
      const QRect onScreen(folderBox->mapToGlobal(QPoint(0, 0)), folderBox->size());
      QVERIFY2(!progress->frameGeometry().intersects(onScreen), name);
    }
    // Escape rejects the dialog, which asks the form to cancel while the run is still held;
    // Release then lets the run see the cancel.
    QTest::keyClick(progress, Qt::Key_Escape);
    gate.Release();
    QTRY_VERIFY(!window.converting());
    // RunEnded hid and deleted the dialog and cleared the pointer.
    QVERIFY(window.progressDialog() == nullptr);
    // RunEnded's restore balances RunStarted's override, leaving none behind.
    QVERIFY(!QApplication::overrideCursor());
    // cmdToSrc is enabled again; of the window's direct children only cmdToHtm stays disabled.
    QVERIFY(convert->isEnabled());
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(QStringLiteral("The conversion was cancelled: ")),
             qPrintable(messages[0]));
    // C, the unit held when cancelled, leaves no SRC file behind.
    QVERIFY(!Exists(src / "C.SRC"));
    // Cancelling is not a close, so the window stays.
    QVERIFY(window.isVisible());
  }

  // Folders pasted with quotes convert; the boxes show them without the
  // quotes, and the settings file stores them so.
  void quotedFoldersAreTakenWithoutTheirQuotes() {
    TempDir doc, src;
    WriteFile(doc / "Pump_Main.htm", "m");
    Fixture f;
    f.open();
    // Quotes around each path, and a space before the second, are dropped by the run.
    f.setFolders("\"" + doc.path() + "\"", " \"" + src.path() + "\"");
    QSignalSpy closed(f.window.get(), &frmMain::closed);
    f.click("cmdToSrc");
    QVERIFY(f.runEnds());
    QCOMPARE(closed.count(), 1);
    QVERIFY(f.messages.isEmpty());
    QVERIFY(Exists(src / "PUMP.SRC"));
    // After the run the boxes hold the paths without quotes, even though the window then closes.
    QCOMPARE(f.box("txtDocFolder")->text(), QString::fromStdString(doc.path()));
    QCOMPARE(f.box("txtSrcFolder")->text(), QString::fromStdString(src.path()));
    QCOMPARE(ReadFile(f.settingsFile()), doc.path() + "\r\n" + src.path() + "\r\n");
  }

  // The run wakes the window as it ends: with the window's ticking stopped,
  // the run is still finished and the window closes.
  void aRunEndsWithoutWaitingForATick() {
    TempDir settings, doc, src;
    WriteFile(doc / "A_Main.htm", "x");
    testing::GateEnv gate("A_Main.htm");
    frmMain window(settings.path(), nullptr, nullptr, gate);
    QSignalSpy closed(&window, &frmMain::closed);
    window.show();
    ConvertFolders(window, doc.path(), src.path());
    gate.WaitUntilReached();
    // An empty name takes the first direct QTimer child, here the run timer made by RunStarted.
    // Stopping it leaves TickSoon's queued tick as the only way the form learns the run ended.
    auto* ticking = window.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(ticking && ticking->isActive());
    ticking->stop();
    gate.Release();
    // With the timer stopped, only the queued tick can end the run.
    QTRY_VERIFY(!window.converting());
    QCOMPARE(closed.count(), 1);
    QVERIFY(Exists(src / "A.SRC"));
  }

  // A report of thirty warnings of three kinds under a long folder: the
  // message box, its details shown, stays within the screen, and its details
  // are the full entries as plain text.
  void aLongReportFitsTheScreen() {
    TempDir settings, base;
    std::string doc = base.path();
    // Six nested long names make a long documentation path, so each detail entry is a long line.
    for (int i = 0; i < 6; ++i)
      doc = JoinPath(doc, "a-rather-long-folder-name-" + std::to_string(i));
    std::filesystem::create_directories(testing::PathOf(doc));
    TempDir src;
    for (int i = 0; i < 10; ++i) {
      const std::string n = std::to_string(i);
      // Half of the Unit Main pages get a content unlike the other half, next to ten Alarms pages
      // and ten Bom pages.
      WriteFile(JoinPath(doc, "Unit" + n + "_Main.htm"), i < 5 ? "@@&amp;name@\r\n" : "x");
      WriteFile(JoinPath(doc, "Unit" + n + "_Alarms.htm"), "a");
      WriteFile(JoinPath(doc, "Bom" + n + "_Main.htm"), "\xef\xbb\xbfx");
    }
    // No message function is set, so the real ShowWarning box appears, modal, and the poll timer
    // below answers it.
    frmMain window(settings.path());
    window.show();
    window.findChild<QLineEdit*>(QStringLiteral("txtDocFolder"))
        ->setText(QString::fromStdString(doc));
    window.findChild<QLineEdit*>(QStringLiteral("txtSrcFolder"))
        ->setText(QString::fromStdString(src.path()));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QString details;
    QRect shown;
    bool seen = false;
    // The click blocks in the message box's exec(). The timer fires inside that modal loop: it
    // opens the details through the ActionRole button, measures the box and accepts it, once only
    // thanks to seen.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || seen) return;
      seen = true;
      for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::ActionRole) button->click();  // Show Details...
      }
      QApplication::processEvents();
      shown = box->frameGeometry();
      if (auto* text = box->findChild<QTextEdit*>()) details = text->toPlainText();
      box->accept();
    });
    poll.start(20);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdToSrc")), Qt::LeftButton);
    QTRY_VERIFY(seen);
    QVERIFY2(shown.height() <= screen.height() && shown.width() <= screen.width(),
             qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
    const QStringList lines = details.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 25);  // 10 + 5 + 10 warnings
    QVERIFY(lines.contains(QStringLiteral("warning: page belongs to no unit: ") +
                           QString::fromStdString(JoinPath(doc, "Unit9_Alarms.htm"))));
    // No zero-width space in the details: the entries copy as plain paths.
    QVERIFY(!details.contains(QChar(0x200B)));
  }

  void windowIsCentred() {
    Fixture f;
    f.open();
    // The offscreen platform draws no frame: the window itself is centred.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offset = f.window->frameGeometry().center() - area.center();
    // One pixel is allowed each way for the halving of odd differences when centring.
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
             qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
  }

  void browseButtonsFillTheirBoxes() {
    Fixture f;
    f.open();
    // Two answers taken in order, one per browse click; each is a file whose folder fills the box.
    f.dialog->answers = {{true, "/p/Doc/doc_qvz_initialisationlibrary_main.htm"},
                         {true, "/p/Src/QVZ_DOCUMENTATION.HTM"}};
    f.click("cmdBrowseDocFolder");
    // Both buttons show the same title; only the filter, the file to look for in that folder,
    // differs.
    QCOMPARE(f.dialog->shownTitle, QStringLiteral("Select folder with DOC files"));
    QCOMPARE(f.dialog->shownFilter, QStringLiteral("DOC_QVZ_InitialisationLibrary_Main.htm|"
                                                   "DOC_QVZ_InitialisationLibrary_Main.htm"));
    f.click("cmdBrowseSrcFolder");
    QCOMPARE(f.dialog->shownTitle, QStringLiteral("Select folder with DOC files"));
    QCOMPARE(f.dialog->shownFilter, QStringLiteral("QVZ_DOCUMENTATION.HTM|QVZ_DOCUMENTATION.HTM"));
    // The box gets the chosen file's folder, /p/Doc, whatever the case of the file's name.
    QCOMPARE(f.box("txtDocFolder")->text(), QStringLiteral("/p/Doc"));
    QCOMPARE(f.box("txtSrcFolder")->text(), QStringLiteral("/p/Src"));
  }

  // Local items dropped on a box: the first gives the folder (a file its
  // own); what is not a local file stays the box's own business.
  void droppedItemsFillTheirBox() {
    Fixture f;
    f.open();
    TempDir doc, src;
    WriteFile(doc / "notes.txt", "x");
    f.setFolders("typed", "typed");
    // Sends the enter and the drop straight to the box, as a drag would. It returns whether the
    // enter was accepted, which the filter does only for local items.
    const auto drop = [](QLineEdit* target, const QList<QUrl>& urls) {
      QMimeData mime;
      mime.setUrls(urls);
      const QPoint at = target->rect().center();
      QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &enter);
      const bool accepted = enter.isAccepted();
      QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(target, &dropped);
      return accepted;
    };
    // Two local folders dropped: the first, src, fills the box and the second is ignored.
    QVERIFY(drop(f.box("txtSrcFolder"), {QUrl::fromLocalFile(QString::fromStdString(src.path())),
                                         QUrl::fromLocalFile(QString::fromStdString(doc.path()))}));
    QCOMPARE(f.box("txtSrcFolder")->text().toStdString(), src.path());
    // A dropped file gives its own folder.
    QVERIFY(drop(f.box("txtDocFolder"),
                 {QUrl::fromLocalFile(QString::fromStdString(doc / "notes.txt"))}));
    QCOMPARE(f.box("txtDocFolder")->text().toStdString(), doc.path());
    // A web address is not accepted, and the text stays as it was.
    QVERIFY(!drop(f.box("txtDocFolder"), {QUrl(QStringLiteral("https://example.invalid/d/"))}));
    QCOMPARE(f.box("txtDocFolder")->text().toStdString(), doc.path());
  }

  // The boxes complete folder names, not file names, once the user types in
  // them; nothing is read before.
  void boxesCompleteFoldersOnceTypedIn() {
    Fixture f;
    f.open();
    QLineEdit* doc = f.box("txtDocFolder");
    // Before any key press there is no completer and no file system model, so no folder has been
    // read.
    QVERIFY(!doc->completer());
    QVERIFY(!f.window->findChild<QFileSystemModel*>());
    TempDir parent;
    MakeFolder(parent / "sub");
    WriteFile(parent / "sum.txt", "x");
    doc->clear();
    doc->setFocus();
    // keyClicks sends key presses, the first of which makes the completer; the typed prefix fits
    // both a folder and a file.
    QTest::keyClicks(doc, QString::fromStdString(parent / "su"));
    QCompleter* completer = doc->completer();
    QVERIFY(completer);
    const auto* model = qobject_cast<const QFileSystemModel*>(completer->model());
    QVERIFY(model);
    // The model reads folders on a thread of its own: ask again until it has.
    QTRY_COMPARE_WITH_TIMEOUT(
        (completer->setCompletionPrefix(doc->text()), completer->completionCount()), 1, 10000);
    // Only "sub" matches, since the model's filter keeps folders and drops sum.txt.
    QCOMPARE(completer->currentCompletion().toStdString(), parent / "sub");
    QVERIFY(!f.box("txtSrcFolder")->completer());
    // One key press gives the other box its own completer over the same model, which is made only
    // once.
    QTest::keyClick(f.box("txtSrcFolder"), Qt::Key_Slash);
    QVERIFY(f.box("txtSrcFolder")->completer());
    QCOMPARE(f.box("txtSrcFolder")->completer()->model(), model);
  }
};

}  // namespace orvenna

QTEST_MAIN(orvenna::FrmMainTest)
#include "frm_main_test.moc"
