/*
 * Writes dates as zero-padded text and reads them back from a date or a date-time.
 */
#include "domain/base/iso_date.h"

#include <QDateTime>

QString isoDate(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QDate> parseIsoDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QDate date = QDate::fromString(trimmed, Qt::ISODate);
    if (date.isValid()) {
        return date;
    }
    const QDateTime moment = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (moment.isValid()) {
        // The date as written, not moved to local time: "2025-06-01T23:30:00Z" gives 1 June.
        return moment.date();
    }
    return std::nullopt;
}
