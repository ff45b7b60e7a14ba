/*
 * Checks the calendar arithmetic that turns instants into local days, hours and weekdays. Days are
 * counted from 1970-01-01, and dates, weekdays and payday classes are derived from that number.
 * Instants become local through a zone that gives the offset from UTC, either fixed or taken from
 * the system. The system zone is tested by changing an environment variable of the whole process,
 * which has to be put back afterwards.
 */
#include "intelligence/si_calendar.h"

#include "register_core/intelligence/si_test_time.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// Points the C library at another zone for one test and puts the previous one back.
class ScopedTimeZone final
{
public:
    explicit ScopedTimeZone(const char *zone)
    {
        if (const char *previous = std::getenv("TZ")) {
            // The text is copied because the pointer from getenv may no longer be valid once
            // setenv changes the variable.
            _previous = previous;
        }
        setenv("TZ", zone, 1);
        // Makes the C library read the changed variable; the destructor does the same after
        // restoring it.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (_previous) {
            setenv("TZ", _previous->c_str(), 1);
        } else {
            // A variable that was not set is removed again, since an empty TZ is not the same as
            // none.
            unsetenv("TZ");
        }
        tzset();
    }
    // A copy would restore the variable a second time, perhaps in the middle of another test's
    // zone.
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    std::optional<std::string> _previous;
};

} // namespace

TEST(SiCalendar, namesDaysFromTheEpochWithSundayAsZero)
{
    struct Row
    {
        int year, month, day;
        std::int64_t index;
        int weekday;
    };
    // Days before 1970 are negative, and their weekday must still be 0 to 6: day -1 is a
    // Wednesday, 3, one before the Thursday of day 0. The row of 1900 has a century year without a
    // leap day, that of 2000 one with it.
    const Row rows[] = {{2024, 1, 1, 19723, 1},  {1970, 1, 1, 0, 4},     {1969, 12, 31, -1, 3},
                        {2024, 2, 29, 19782, 4}, {2000, 3, 1, 11017, 3}, {1900, 3, 1, -25508, 4}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(daysFromCivil(row.year, row.month, row.day), row.index);
        EXPECT_EQ(weekdayOfDay(row.index), row.weekday);
        const CivilDate date = civilFromDays(row.index);
        EXPECT_EQ(date.year, row.year);
        EXPECT_EQ(date.month, row.month);
        EXPECT_EQ(date.day, row.day);
    }
}

TEST(SiCalendar, classesPaydaysAndTheTwoDaysAfter)
{
    struct Row
    {
        int year, month, day, expected;
    };
    // The 15th and the last day of the month are class 0, the next two days 1 and 2, and the rest
    // 3. The last day depends on the leap year: February 28 is a payday in 2023 and 2100 but not
    // in 2024 or 2000. January 1 is class 1 because it follows the payday of December 31.
    const Row rows[] = {{2024, 1, 15, 0}, {2024, 1, 31, 0}, {2024, 2, 29, 0}, {2023, 2, 28, 0},
                        {2024, 4, 30, 0}, {2024, 2, 28, 3}, {2024, 3, 30, 3}, {2024, 1, 1, 1},
                        {2024, 1, 16, 1}, {2024, 1, 2, 2},  {2024, 1, 17, 2}, {2024, 1, 14, 3},
                        {2024, 1, 18, 3}, {2100, 2, 28, 0}, {2000, 2, 28, 3}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.year) + "-" + std::to_string(row.month) + "-"
                     + std::to_string(row.day));
        EXPECT_EQ(paydayClassOfDay(daysFromCivil(row.year, row.month, row.day)), row.expected);
    }
}

TEST(SiCalendar, readsLocalDayHourAndWeekdayAtFixedOffsets)
{
    struct Row
    {
        const char *name;
        SiInstant at;
        int offsetHours;
        std::int64_t localDay, utcDay;
        int hour, weekday;
    };
    // 03:30 UTC on January 2 is 21:30 on January 1 six hours to the west, so the local day is one
    // less than the UTC day. In the last row 02:00 on day 0 becomes 21:00 on day -1; dividing
    // seconds by a day's length and cutting toward zero would wrongly give day 0.
    const Row rows[] = {
        {"UTC", utcAt(2024, 1, 2, 3, 30), 0, 19724, 19724, 3, 2},
        {"evening before in Mexico", utcAt(2024, 1, 2, 3, 30), -6, 19723, 19724, 21, 1},
        {"morning after east of UTC", utcAt(2024, 1, 1, 22, 0), 9, 19724, 19723, 7, 2},
        {"before 1970 west of UTC", utcAt(1970, 1, 1, 2, 0), -5, -1, 0, 21, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const FixedOffsetZone zone{std::chrono::hours{row.offsetHours}};
        const LocalReading local = readLocal(row.at, zone);
        EXPECT_EQ(local.day, row.localDay);
        EXPECT_EQ(localDayIndex(row.at, zone), row.localDay);
        EXPECT_EQ(utcDayIndex(row.at), row.utcDay);
        EXPECT_EQ(local.hour, row.hour);
        EXPECT_EQ(local.weekday, row.weekday);
    }
}

TEST(SiCalendar, followsARealZoneAcrossItsDaylightSavingChange)
{
    // Mexico City kept summer time until 2022: on 2021-04-04 its clocks jumped from 02:00 to 03:00
    // and on 2021-10-31 they fell back from 02:00 to 01:00.
    const ScopedTimeZone mexico{"America/Mexico_City"};
    const SystemTimeZone zone;
    struct Row
    {
        const char *name;
        SiInstant at;
        int offsetHours;
        std::int64_t localDay;
        int hour;
    };
    // One second separates the first two rows: 07:59:59 UTC is 01:59:59 at -6, and 08:00 UTC is
    // 03:00 at -5. In October, 01:30 occurs at 06:30 UTC with -5 and again at 07:30 UTC with -6;
    // the offset has to come from the instant, as the local time alone cannot tell the two apart.
    const Row rows[] = {
        {"last second of winter time", utcAt(2021, 4, 4, 7, 59, 59), -6, daysFromCivil(2021, 4, 4), 1},
        {"first second of summer time", utcAt(2021, 4, 4, 8, 0, 0), -5, daysFromCivil(2021, 4, 4), 3},
        {"summer evening is still the same day", utcAt(2021, 7, 1, 4, 30), -5, daysFromCivil(2021, 6, 30),
         23},
        {"that hour in winter is the next day", utcAt(2021, 12, 1, 4, 30), -6, daysFromCivil(2021, 11, 30),
         22},
        {"the repeated hour, second time", utcAt(2021, 10, 31, 7, 30), -6, daysFromCivil(2021, 10, 31), 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(zone.utcOffsetAt(row.at), std::chrono::hours{row.offsetHours});
        const LocalReading local = readLocal(row.at, zone);
        EXPECT_EQ(local.day, row.localDay);
        EXPECT_EQ(local.hour, row.hour);
    }
}
