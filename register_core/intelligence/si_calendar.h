#pragma once

#include "intelligence/si_time.h"

#include <cstdint>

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

// 0 on a payday (the 15th and the month's last day), 1 and 2 on the two days after one, 3 on any
// other day: pay brings customers in for a few days.
int paydayClassOfDay(std::int64_t day);
