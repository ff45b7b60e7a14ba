/*
 * Checks the short Spanish date and time text, built from local times turned into timestamps.
 */
#include "l10n/clock_texts.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

Timestamp localListTime(int month, int day, int hour, int minute)
{
    return Timestamp::fromDateTime(QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::LocalTime));
}

} // namespace

TEST(ListDate, writesDayShortMonthAndTwelveHourClock)
{
    qputenv("TZ", "America/Mexico_City");
    struct Row
    {
        int month, day, hour, minute;
        const char *expected;
    };
    // Both hours 0 and 12 are written as 12, told apart by a. m. and p. m., and 13:07 becomes
    // 1:07. The minute keeps its leading zero; the day and the hour have none.
    const Row rows[] = {{3, 3, 0, 5, "3 mar · 12:05 a. m."},   {1, 31, 12, 30, "31 ene · 12:30 p. m."},
                        {12, 9, 0, 30, "9 dic · 12:30 a. m."}, {9, 15, 23, 59, "15 sep · 11:59 p. m."},
                        {5, 1, 11, 0, "1 may · 11:00 a. m."},  {8, 20, 13, 7, "20 ago · 1:07 p. m."}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(listDate(localListTime(row.month, row.day, row.hour, row.minute)),
                  QString::fromUtf8(row.expected));
    }
}
