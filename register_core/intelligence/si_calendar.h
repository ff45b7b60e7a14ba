#pragma once

#include "intelligence/si_time.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Days are named by their count from 1970-01-01 (negative before it), in the proleptic Gregorian
// calendar.

struct CivilDate
{
    int year = 1970;
    int month = 1;
    int day = 1;
};

std::int64_t daysFromCivil(int year, int month, int day);
CivilDate civilFromDays(std::int64_t day);

// 0 = Sunday … 6 = Saturday; day 0 was a Thursday.
int weekdayOfDay(std::int64_t day);

// The UTC calendar day of an instant.
std::int64_t utcDayIndex(SiInstant instant);
// The calendar day of an instant on the register's wall clock.
std::int64_t localDayIndex(SiInstant instant, const LocalTimeZone &zone);

// The instant the register's wall clock reads 00:00 on a day.
SiInstant localMidnight(std::int64_t day, const LocalTimeZone &zone);
// The day of a calendar date written "YYYY-MM-DD" (four, two and two digits); nothing for any other
// text or a date the calendar lacks (2024-02-30).
std::optional<std::int64_t> dayOfIsoDate(std::string_view text);

// 0 on a payday (the 15th and the month's last day), 1 and 2 on the two days after one, 3 on any
// other day: pay brings customers in for a few days.
int paydayClassOfDay(std::int64_t day);

// The payday classes of consecutive days, stepped a day at a time: a horizon of many days reads them
// without turning each day into a date.
class PaydayWalk final
{
public:
    explicit PaydayWalk(std::int64_t firstDay);

    // The class of the day the walk stands on, as `paydayClassOfDay` gives it.
    int paydayClass() const;
    void next();

private:
    CivilDate _date;
    int _monthLength = 31;
};
