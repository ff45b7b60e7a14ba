/*
 * Writes times and dates for the screens in a fixed Spanish form, whatever the catalogue's
 * language. listDate converts to local time first and leaves the clock part to clock12.
 */
#include "l10n/clock_texts.h"

#include <QDateTime>

QString clock12(int hour, int minute)
{
    // Hours 0 and 12 both show as 12; 13 shows as 1.
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(shown)
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QStringLiteral("a. m.") : QStringLiteral("p. m."));
}

QString listDate(const Timestamp &time)
{
    // month() counts from 1, so March, 3, reads index 2.
    static const char *const months[] = {"ene", "feb", "mar", "abr", "may", "jun",
                                         "jul", "ago", "sep", "oct", "nov", "dic"};
    const QDateTime local = time.toDateTime().toLocalTime();
    return QStringLiteral("%1 %2 · ")
               .arg(local.date().day())
               .arg(QLatin1String(months[local.date().month() - 1]))
           + clock12(local.time().hour(), local.time().minute());
}
