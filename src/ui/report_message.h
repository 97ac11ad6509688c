#pragma once
// The text of a message about a conversion: a heading and a list with one
// item per failure or warning.

#include <QString>
#include <QStringList>

class QFontMetrics;

namespace orvenna {

// Rich text: `heading` as a paragraph, then `entries` as a bulleted list, so
// that a line continued within an entry stays indented under its bullet, and
// `more` (if not empty) as a closing paragraph. Within an entry a line may
// break at spaces and after each path separator; a part between those that is
// wider than `widest` pixels in `metrics` is elided in its middle, so that no
// line ever breaks within a name.
QString ReportMessage(const QString& heading, const QStringList& entries, const QString& more,
                      const QFontMetrics& metrics, int widest);

}  // namespace orvenna
