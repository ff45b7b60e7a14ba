#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>

#include <optional>
#include <set>

// Text as XML 1.0 character data: markup characters escaped, and every character XML forbids
// (controls other than tab, line feed and carriage return, lone surrogates, U+FFFE, U+FFFF) left
// out, so the workbook always opens.
QString xmlEscaped(const QString &text);

// A column's letters: 1 → A, 27 → AA.
QString columnLetters(int column);
// Days since 30 December 1899: whole for a date, a fraction of a day for a date-time.
qint64 serialDay(const QDateTime &when);
QString serialDateTime(const QDateTime &when);
// The shortest text that reads back to the same value; whole values without a decimal point.
QString numberText(double value);

// The pixel size of a PNG from its header; none for anything that is not a PNG.
std::optional<QSize> pngSize(const QByteArray &bytes);

// Sheet names a spreadsheet accepts: no [ ] : * ? / \ or apostrophe, at most 31 characters, and
// no two equal regardless of case.
class SheetNames final
{
public:
    QString take(const QString &title, int position);

private:
    std::set<QString> _taken;
};
