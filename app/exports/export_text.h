#pragma once

#include "exports/export_document.h"

#include <QDateTime>
#include <QString>

// Text forms shared by the workbook, the PDF and the file names. Date-times are read by their
// calendar fields as held, never converted between time zones.

// -$1,234.56 for minus 123456 cents.
QString formatPesos(qint64 cents);
// Rounded half away from zero, grouped by commas.
QString formatInteger(double number);
// Whole numbers without decimals, else at most three decimals without trailing zeros.
QString formatQuantity(double number);
// A fraction: 0.155 gives "15.5 %".
QString formatPercent(double fraction);
// Points: 15.5 gives "15.5 %".
QString formatPercentPoints(double points);
QString formatDate(const QDateTime &when);
QString formatDateTime(const QDateTime &when);
QString isoDate(const QDateTime &when);
// The file-name form of a title: plain lower-case letters and digits joined by single hyphens.
QString slugify(const QString &text);

// Cents rounded half away from zero.
qint64 roundedCents(double cents);
// The number a numeric cell holds; none for an empty cell. Throws ArgumentError for a date-time,
// which no numeric column can take.
std::optional<double> numberIn(const ExportCell &cell, const ExportColumn &column);
// The value's own text, whatever the column.
QString plainText(const ExportCell &cell);
// The printed text of one cell.
QString formatCell(const ExportColumn &column, const ExportCell &cell);
