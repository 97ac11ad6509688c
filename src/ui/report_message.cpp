#include "report_message.h"

#include <QFontMetrics>

namespace orvenna {
namespace {

constexpr QChar kZeroWidthSpace(0x200B);
constexpr QChar kWordJoiner(0x2060);

bool IsSeparator(QChar c) {
  return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// `text` as HTML in which a line may break after every path separator (a
// zero-width space follows it) and at spaces, and nowhere else: a word joiner
// after each hyphen keeps "north-east" from breaking like a hyphenated word.
QString Breakable(const QString& text, const QFontMetrics& metrics, int widest) {
  QString out;
  QString part;
  const auto flush = [&] {
    if (metrics.horizontalAdvance(part) > widest) {
      part = metrics.elidedText(part, Qt::ElideMiddle, widest);
    }
    out += part.toHtmlEscaped();
    part.clear();
  };
  for (const QChar c : text) {
    if (c.isSpace()) {
      flush();
      out += QLatin1Char(' ');
    } else {
      part += c;
      if (c == QLatin1Char('-')) part += kWordJoiner;
      if (IsSeparator(c)) {
        flush();
        out += kZeroWidthSpace;
      }
    }
  }
  flush();
  return out;
}

}  // namespace

QString ReportMessage(const QString& heading, const QStringList& entries, const QString& more,
                      const QFontMetrics& metrics, int widest) {
  QString html = QStringLiteral("<p>%1</p><ul>").arg(heading.toHtmlEscaped());
  for (const QString& entry : entries) {
    html += QStringLiteral("<li style=\"white-space:pre-wrap\">%1</li>")
                .arg(Breakable(entry, metrics, widest));
  }
  html += QLatin1String("</ul>");
  if (!more.isEmpty()) html += QStringLiteral("<p>%1</p>").arg(more.toHtmlEscaped());
  return html;
}

}  // namespace orvenna
