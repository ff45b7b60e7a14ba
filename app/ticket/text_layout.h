#pragma once

#include <QString>
#include <QStringList>

// Fixed-width text helpers of the printed receipt and the shift-close report. Every character
// counts as one column.

// Left and right on one line; the right part is never cut, the left one gives way.
QString twoColumnLine(const QString &left, const QString &right, int width);
QString centredLine(const QString &text, int width);
// One line when both fit, else the label alone and the value right-aligned below it.
QStringList labelValueLines(const QString &label, const QString &value, int width);
// Greedy wrap at single blanks. A word longer than the width is split into width-long pieces:
// nothing of a printed description may go missing.
QStringList wordWrap(const QString &text, int width);
// Wrap at runs of whitespace, long words split the same way.
QStringList wrapWords(const QString &text, int width);

// The invoicing legend with "{folio}" replaced, wrapped and centred by blanks on the left only;
// empty when the legend is blank.
QStringList invoiceLegendLines(const QString &legend, int width, const QString &folio);
