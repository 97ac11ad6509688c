// What a screen reader hears of the window and what people with another
// palette or a scaled screen see of it, read through Qt's own accessible
// interfaces and the pictures the window paints.

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QtTest>
#include <functional>

#include "frm_main.h"
#include "frm_main_test_support.h"
#include "gate_env.h"
#include "test_support.h"

namespace orvenna {

using testing::TempDir;
using testing::WriteFile;

namespace {

QAccessibleInterface* AccessibleOf(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

// Calls `visit` for every interface below `root`, depth first.
void Walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit) {
  for (int i = 0; i < root->childCount(); ++i) {
    if (QAccessibleInterface* child = root->child(i)) {
      visit(child);
      Walk(child, visit);
    }
  }
}

// The darkest grey level in a picture's opaque pixels.
int DarkestLevel(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  int darkest = 255;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) == 255) darkest = std::min(darkest, qGray(pixel));
    }
  }
  return darkest;
}

bool Holds(const QImage& picture, QRgb colour) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == colour) return true;
    }
  }
  return false;
}

QImage Binoculars(const QPushButton& button, QIcon::Mode mode, qreal scale = 1) {
  return button.icon().pixmap(QSize(16, 16), scale, mode).toImage();
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  // Every control that takes the focus, found by walking the window's tree
  // as a screen reader does: its role and a name of its own. The text boxes
  // are named by the label before them, the picture buttons by a name of
  // their own (their tooltip is the same for both); the window is a dialog
  // named by its caption.
  void everyFocusableControlHasItsOwnName() {
    TempDir settings;
    frmMain window(QString::fromStdString(settings.path()));
    window.show();
    QAccessibleInterface* root = AccessibleOf(&window);
    QVERIFY(root);
    QCOMPARE(root->role(), QAccessible::Dialog);
    QCOMPARE(root->text(QAccessible::Name), QStringLiteral("Orvenna 2.0"));
    QVERIFY(!root->state().busy);

    struct Expected {
      QAccessible::Role role;
      QString name;
    };
    const QHash<QString, Expected> expected{
        {"txtDocFolder", {QAccessible::EditableText, "Folder with HTM files (source):"}},
        {"cmdBrowseDocFolder", {QAccessible::Button, "Browse for the folder with HTM files"}},
        {"cmdToSrc", {QAccessible::Button, "Convert from HTM to SRC"}},
        {"cmdExit", {QAccessible::Button, "Exit"}},
        {"cmdBrowseSrcFolder", {QAccessible::Button, "Browse for the folder to store SRC files"}},
        {"txtSrcFolder", {QAccessible::EditableText, "Folder to store SRC files (destination):"}},
    };
    QSet<QString> seen, names;
    Walk(root, [&](QAccessibleInterface* node) {
      const QAccessible::State state = node->state();
      if (!state.focusable || state.invisible) return;
      const QString object = node->object() ? node->object()->objectName() : QString();
      const QString name = node->text(QAccessible::Name);
      QVERIFY2(expected.contains(object), qPrintable("unexpected focusable " + object));
      QCOMPARE(node->role(), expected[object].role);
      QCOMPARE(name, expected[object].name);
      QVERIFY2(!names.contains(name), qPrintable("two controls are called " + name));
      names.insert(name);
      seen.insert(object);
    });
    QCOMPARE(seen.size(), expected.size());
  }

  // A run held in the middle of a unit: the window and the progress bar say
  // they are busy, the bar has a name and a value; once the run ends the
  // window is no longer busy. The browse buttons, disabled meanwhile, paint
  // faded binoculars.
  void aRunIsBusyAndItsBarNamed() {
    TempDir settings, doc, src;
    for (const char* unit : {"A", "B", "C"}) {
      WriteFile(doc / (std::string(unit) + "_Main.htm"), "x");
    }
    testing::GateEnv gate("B_Main.htm");
    frmMain window(QString::fromStdString(settings.path()), nullptr, nullptr, gate);
    window.setMessageFn([](QWidget*, const QString&, const QString&) {});
    window.show();
    ConvertFolders(window, doc.path(), src.path());
    gate.WaitUntilReached();
    QTRY_VERIFY(window.progressDialog() != nullptr);
    QTRY_COMPARE(window.progressDialog()->findChild<QProgressBar*>()->maximum(), 3);

    QVERIFY(AccessibleOf(&window)->state().busy);
    QAccessibleInterface* bar = nullptr;
    Walk(AccessibleOf(window.progressDialog()), [&](QAccessibleInterface* node) {
      if (node->role() == QAccessible::ProgressBar) bar = node;
    });
    QVERIFY2(bar, "no progress bar in the progress window's tree");
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Conversion progress"));
    QVERIFY(bar->state().busy);
    QAccessibleValueInterface* value = bar->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->maximumValue().toInt(), 3);
    QVERIFY(value->currentValue().toInt() < 3);  // B is held

    auto* browse = window.findChild<QPushButton*>(QStringLiteral("cmdBrowseDocFolder"));
    QVERIFY(!browse->isEnabled());
    const int normal = DarkestLevel(Binoculars(*browse, QIcon::Normal));
    const int disabled = DarkestLevel(Binoculars(*browse, QIcon::Disabled));
    QCOMPARE(normal, 0);
    QVERIFY2(disabled >= 64, qPrintable(QString::number(disabled)));

    gate.Release();
    QTRY_VERIFY(!window.converting());
    QVERIFY(!AccessibleOf(&window)->state().busy);
  }

  // The binoculars come in a size made for each scale of the screen, drawn
  // pixel for pixel, not stretched from the 16-pixel one; the program's icon
  // has an image for each size a desktop asks for.
  void picturesFitTheScreensScale_data() {
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<int>("pixels");
    QTest::newRow("100%") << 1.0 << 16;
    QTest::newRow("125%") << 1.25 << 20;
    QTest::newRow("150%") << 1.5 << 24;
    QTest::newRow("200%") << 2.0 << 32;
  }
  void picturesFitTheScreensScale() {
    QFETCH(qreal, scale);
    QFETCH(int, pixels);
    TempDir settings;
    frmMain window(QString::fromStdString(settings.path()));
    auto* browse = window.findChild<QPushButton*>(QStringLiteral("cmdBrowseSrcFolder"));
    QImage shown = Binoculars(*browse, QIcon::Normal, scale);
    QCOMPARE(shown.size(), QSize(pixels, pixels));
    shown.setDevicePixelRatio(1);
    const QImage drawn(QStringLiteral(":/binoculars%1.xpm").arg(pixels));
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
             drawn.convertToFormat(QImage::Format_ARGB32));

    QList<QSize> sizes = window.windowIcon().availableSizes();
    for (const int size : {16, 20, 24, 32, 40, 48, 64, 256}) {
      QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    }
  }

  // The window follows the desktop's palette: on a light one the
  // binoculars are black and white on light grey, as drawn; on a dark one
  // they take the palette's button text colour, with no grey square left.
  void binocularsFollowThePalette() {
    const QPalette before = QApplication::palette();
    TempDir settings;
    frmMain window(QString::fromStdString(settings.path()));
    auto* browse = window.findChild<QPushButton*>(QStringLiteral("cmdBrowseDocFolder"));
    QVERIFY(Holds(Binoculars(*browse, QIcon::Normal), qRgb(0xC0, 0xC0, 0xC0)));

    QPalette dark(QColor(0x30, 0x30, 0x30), QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::ButtonText, QColor(0xF0, 0xF0, 0x60));
    QApplication::setPalette(dark);
    QTRY_COMPARE(window.palette().color(QPalette::Button), QColor(0x30, 0x30, 0x30));
    const QImage shown = Binoculars(*browse, QIcon::Normal);
    QApplication::setPalette(before);
    QVERIFY(Holds(shown, qRgb(0xF0, 0xF0, 0x60)));
    QVERIFY(!Holds(shown, qRgb(0xC0, 0xC0, 0xC0)));
    QVERIFY(!Holds(shown, qRgb(0, 0, 0)));
  }
};

}  // namespace orvenna

QTEST_MAIN(orvenna::AccessibilityTest)
#include "accessibility_test.moc"
