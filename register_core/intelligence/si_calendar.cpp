/*
 * Converts between calendar dates, day numbers and instants, and grades days by their distance
 * from a payday. Work on day numbers is plain integer arithmetic; only localDayIndex and
 * localMidnight ask the time zone. PaydayWalk turns its first day into a date once and then
 * carries day, month and year forward itself.
 */
#include "intelligence/si_calendar.h"

namespace {

// 400 years of 365 days plus 97 leap days.
constexpr std::int64_t daysPerEra = 146097;

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

} // namespace

// Howard Hinnant's days-from-civil: eras of 400 years starting in March, so the leap day is last.
std::int64_t daysFromCivil(int year, int month, int day)
{
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    // Integer division truncates toward zero, so a negative year is shifted first to round down: y
    // = -1 gives era -1 and yearOfEra 399, not a negative year of the era.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    // Months count from March as 0, and (153 * m + 2) / 5 is the number of days before month m:
    // April is 1 and gives 155 / 5 = 31, the length of March.
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01, which makes the latter day 0.
    return era * daysPerEra + dayOfEra - 719468;
}

CivilDate civilFromDays(std::int64_t day)
{
    const std::int64_t z = day + 719468;
    const std::int64_t era = (z >= 0 ? z : z - daysPerEra + 1) / daysPerEra;
    const std::int64_t dayOfEra = z - era * daysPerEra;
    // Leap days come out before the division by 365: the era's last day, 146096, gives 145999 /
    // 365 = 399, where dividing it directly would give 400.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int monthDay = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, monthDay};
}

int weekdayOfDay(std::int64_t day)
{
    // The remainder keeps the sign of a negative day: day -5 gives -1, which becomes 6, a
    // Saturday.
    const std::int64_t weekday = (day + 4) % 7;
    return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

std::int64_t utcDayIndex(SiInstant instant)
{
    // Rounds toward the past, so an instant just before 1970 falls on day -1 and not on day 0.
    return std::chrono::floor<std::chrono::days>(instant).time_since_epoch().count();
}

std::int64_t localDayIndex(SiInstant instant, const LocalTimeZone &zone)
{
    return readLocal(instant, zone).day;
}

int paydayClassOfDay(std::int64_t day)
{
    return PaydayWalk(day).paydayClass();
}

PaydayWalk::PaydayWalk(std::int64_t firstDay)
    : _date(civilFromDays(firstDay))
    , _monthLength(daysInMonth(_date.year, _date.month))
{
}

int PaydayWalk::paydayClass() const
{
    if (_date.day == _monthLength) {
        return 0;
    }
    // Days 1 and 2 follow the payday that closed the previous month, so the day number itself is
    // the distance; the 17th gives 2 and the 14th ends in class 3.
    const int sincePayday = _date.day >= 15 ? _date.day - 15 : _date.day;
    return sincePayday < 3 ? sincePayday : 3;
}

void PaydayWalk::next()
{
    if (++_date.day <= _monthLength) {
        return;
    }
    _date.day = 1;
    if (++_date.month > 12) {
        _date.month = 1;
        ++_date.year;
    }
    _monthLength = daysInMonth(_date.year, _date.month);
}

SiInstant localMidnight(std::int64_t day, const LocalTimeZone &zone)
{
    const SiInstant wallMidnight{std::chrono::days{day}};
    // Asked again at the first guess, so a zone that changes its offset that night still lands on
    // its own midnight.
    const SiInstant guess = wallMidnight - zone.utcOffsetAt(wallMidnight);
    return wallMidnight - zone.utcOffsetAt(guess);
}

std::optional<std::int64_t> dayOfIsoDate(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int part = 0; part < 3; ++part) {
        for (std::size_t i = starts[part]; i < starts[part] + lengths[part]; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return std::nullopt;
            }
            parts[part] = parts[part] * 10 + (text[i] - '0');
        }
    }
    // The month's range is tested first because daysInMonth uses it as an array index.
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > daysInMonth(parts[0], parts[1])) {
        return std::nullopt;
    }
    return daysFromCivil(parts[0], parts[1], parts[2]);
}
