/*
 * Checks the rich text that ReportMessage builds by laying it out in a QTextDocument, as a message
 * box would. The text of each block is compared with the entries given, and the text of each shown
 * line is checked for where it breaks. The data rows cover slashes, backslashes, hyphens and HTML
 * markup characters; the markup row also checks that the characters are escaped and shown as
 * typed.
 */
#include "report_message.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace orvenna {
namespace {

constexpr QChar kZeroWidthSpace(0x200B);

// The message laid out `width` pixels wide: the text of each block (heading,
// list items, closing line), and each line as it is shown.
struct Layout {
  QStringList blocks;
  QList<QStringList> linesOf;  // per block
};

// Lays out `html` at `width` pixels and returns each block's text together with the text of every
// line it was broken into.
Layout LayOut(const QString& html, int width) {
  QTextDocument document;
  document.setHtml(html);
  document.setTextWidth(width);
  document.documentLayout();  // lays the blocks out
  Layout layout;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    QString text = block.text();
    const QTextLayout* lines = block.layout();
    QStringList shown;
    for (int i = 0; i < lines->lineCount(); ++i) {
      const QTextLine line = lines->lineAt(i);
      shown << text.mid(line.textStart(), line.textLength());
    }
    layout.linesOf << shown;
    // Drops the zero-width spaces and word joiners that Breakable inserts, so a block's text can
    // be compared directly with the entry it came from.
    layout.blocks << text.remove(kZeroWidthSpace).remove(QChar(0x2060));
  }
  return layout;
}

}  // namespace

class ReportMessageTest : public QObject {
  Q_OBJECT

 private slots:
  void entriesStandApartAndBreakOnlyBetweenNames_data() {
    QTest::addColumn<QString>("entry");
    QTest::newRow("slashes") << "cannot create SRC file: /srv/projects/plant-2/documentation/"
                                "generated/sources/PUMPSTATION_NORTH.SRC: Permission denied";
    QTest::newRow("backslashes") << "cannot read page: C:\\Projects\\Plant 2\\Documentation\\"
                                    "Pages\\PumpStation_North_Main.htm: Access is denied";
    QTest::newRow("hyphens") << "cannot list folder: /srv/north-east-pumping-station/"
                                "plant-docs-by-night-shift: Permission denied";
    QTest::newRow("markup characters") << "warning: /a/<b>&amp;/x_Main.htm and /a/<B>&amp;/"
                                          "X_MAIN.HTM both give X.SRC; the later one is used";
  }

  void entriesStandApartAndBreakOnlyBetweenNames() {
    QFETCH(QString, entry);
    const QFontMetrics metrics(QApplication::font());
    // Elides at 40 average characters but lays out at 42, so a name that has been elided still
    // fits on one line and never needs to break inside itself.
    const QString html =
        ReportMessage(QStringLiteral("Heading:"), {entry, QStringLiteral("second")}, QString(),
                      metrics, 40 * metrics.averageCharWidth());
    // Wider than the widest name may be, narrow enough for several lines.
    const Layout layout = LayOut(html, 42 * metrics.averageCharWidth());
    QCOMPARE(layout.blocks, (QStringList{"Heading:", entry, "second"}));
    // The long entry must wrap to at least three lines, so the break check below actually tests
    // some breaks.
    QVERIFY(layout.linesOf[1].size() > 2);
    for (const QStringList& lines : layout.linesOf) {
      // A line's last character shows where the layout broke it: a zero-width space after a
      // separator or a space are the only allowed break points.
      for (qsizetype i = 0; i + 1 < lines.size(); ++i) {  // every line but a block's last
        const QChar last = lines[i].back();
        QVERIFY2(last == kZeroWidthSpace || last.isSpace(),
                 qPrintable(QStringLiteral("broken within a name: ") + lines[i]));
      }
    }
  }

  void aNameWiderThanTheMessageIsElidedInItsMiddle() {
    const QFontMetrics metrics(QApplication::font());
    const QString name =
        QStringLiteral("A") + QString(200, QLatin1Char('x')) + QStringLiteral("Z.htm");
    const QString html = ReportMessage(QStringLiteral("Heading:"),
                                       {QStringLiteral("cannot read page: /docs/") + name},
                                       QStringLiteral("... and 3 more"), metrics, 300);
    // At 2000 pixels nothing wraps, so the second block holds the whole entry as it is shown.
    const Layout layout = LayOut(html, 2000);
    QCOMPARE(layout.blocks.size(), 3);
    const QString shown = layout.blocks[1];
    QVERIFY(shown.startsWith(QLatin1String("cannot read page: /docs/A")));
    QVERIFY(shown.endsWith(QLatin1String("Z.htm")));
    QVERIFY(shown.contains(QChar(0x2026)));  // the ellipsis
    // Only the 200-x name after the last slash is elided, because each separator ends a part; that
    // part must fit the 300-pixel limit.
    QVERIFY(metrics.horizontalAdvance(shown.mid(shown.lastIndexOf(QLatin1Char('/')) + 1)) <= 300);
    QCOMPARE(layout.blocks[2], QStringLiteral("... and 3 more"));
  }
};

}  // namespace orvenna

QTEST_MAIN(orvenna::ReportMessageTest)
#include "report_message_test.moc"
