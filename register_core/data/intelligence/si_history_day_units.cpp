#include "data/intelligence/si_history_day_units.h"

#include "data/database/sale_product_days.h"
#include "data/database/summary_catch_up.h"
#include "data/intelligence/si_sale_payload.h"
#include "data/intelligence/si_voided_sales.h"
#include "domain/base/timestamp.h"
#include "intelligence/si_calendar.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <unordered_set>

namespace {

using std::chrono::days;
using std::chrono::seconds;

constexpr int hoursPerDay = 24;

std::string_view textView(const SQLite::Column &column)
{
    return {column.getText(), static_cast<std::size_t>(column.getBytes())};
}

std::string dayText(std::int64_t day)
{
    const CivilDate date = civilFromDays(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// The offset of a UTC day in whole hours, when it is whole hours and the same all day.
std::optional<int> wholeHourOffset(const LocalTimeZone &zone, std::int64_t day)
{
    const SiInstant start{days{day}};
    const seconds offset = zone.utcOffsetAt(start);
    if (offset.count() % 3600 != 0 || zone.utcOffsetAt(start + days{1} - seconds{1}) != offset) {
        return std::nullopt;
    }
    return static_cast<int>(offset.count() / 3600);
}

// Units of a product on a local day.
struct LocalDayUnits
{
    std::int64_t localDay = 0;
    double quantity = 0.0;
};

// Adds to the units of the days kept.
class DayUnits
{
public:
    DayUnits(SiUnitsPerDay &units, std::int64_t first, int count)
        : _units(units)
        , _first(first)
        , _count(count)
    {
    }

    // Units of a product on up to two local days; none outside the days kept, nor a zero.
    void add(std::string_view productId, LocalDayUnits one, LocalDayUnits other = {})
    {
        const bool oneKept = kept(one);
        const bool otherKept = kept(other);
        if (!oneKept && !otherKept) {
            return;
        }
        auto found = _units.find(productId);
        if (found == _units.end()) {
            found = _units
                        .emplace(std::string(productId),
                                 std::vector<double>(static_cast<std::size_t>(_count), 0.0))
                        .first;
        }
        std::vector<double> &perDay = found->second;
        if (oneKept) {
            perDay[static_cast<std::size_t>(one.localDay - _first)] += one.quantity;
        }
        if (otherKept) {
            perDay[static_cast<std::size_t>(other.localDay - _first)] += other.quantity;
        }
    }

private:
    bool kept(const LocalDayUnits &given) const
    {
        return given.quantity != 0.0 && given.localDay >= _first && given.localDay < _first + _count;
    }

    SiUnitsPerDay &_units;
    std::int64_t _first;
    int _count;
};

// The local day of a line at a summary's time (the stored time without its 'Z').
std::optional<std::int64_t> localDayOf(std::string &sortTime, const LocalTimeZone &zone)
{
    sortTime.push_back('Z');
    std::optional<SiInstant> at = siInstantOfStored(sortTime);
    sortTime.pop_back();
    if (!at) {
        at = siInstantOfStored(sortTime);
    }
    return at ? std::optional(readLocal(*at, zone).day) : std::nullopt;
}

// Days `from` to `to` (UTC) of the hourly summary, whose offset is `offset` whole hours: a UTC day's
// hours before the local midnight belong to one local day, the rest to the next. The shorter side is
// added up from its hours and the other is what is left of the day's units: fewer columns read.
void addSummaryDays(SQLite::Database &connection, DayUnits &units, std::int64_t from, std::int64_t to,
                    int offset)
{
    const int split = ((-offset) % hoursPerDay + hoursPerDay) % hoursPerDay;
    const bool earlyRead = split <= hoursPerDay / 2;
    std::string part = "0";
    for (int hour = earlyRead ? 0 : split; hour < (earlyRead ? split : hoursPerDay); ++hour) {
        part += std::string(" + ") + saleProductHourColumn(hour);
    }
    SQLite::Statement query(connection, "SELECT day, product_id, units, " + part
                                            + " FROM sale_product_days WHERE day >= ? AND day <= ?");
    query.bind(1, dayText(from));
    query.bind(2, dayText(to));
    std::string dayRead;
    std::optional<std::int64_t> day;
    const int earlyShift = offset < 0 ? -1 : 0;
    const int lateShift = offset > 0 ? 1 : 0;
    while (query.executeStep()) {
        const std::string_view text = textView(query.getColumn(0));
        if (text != dayRead) {
            dayRead = text;
            day = dayOfIsoDate(dayRead);
        }
        if (!day) {
            continue;
        }
        const double all = query.getColumn(2).getDouble();
        const double read = query.getColumn(3).getDouble();
        const double early = earlyRead ? read : all - read;
        const double late = earlyRead ? all - read : read;
        units.add(textView(query.getColumn(1)), {*day + earlyShift, early}, {*day + lateShift, late});
    }
}

// Days `from` to `to` (UTC) line by line, voided sales left out.
void addLineDays(SQLite::Database &connection, DayUnits &units, std::int64_t from, std::int64_t to,
                 const LocalTimeZone &zone, const std::unordered_set<std::string> &voided)
{
    SQLite::Statement query(connection, "SELECT sort_time, id, product_id, quantity FROM sale_line_summaries"
                                        " WHERE source = 'si_history' AND sort_time >= ? AND sort_time < ?"
                                        " AND product_id IS NOT NULL");
    query.bind(1, dayText(from));
    query.bind(2, dayText(to + 1));
    std::string time;
    std::optional<std::int64_t> day;
    while (query.executeStep()) {
        if (const std::string_view read = textView(query.getColumn(0)); read != time) {
            time = read;
            day = localDayOf(time, zone);
        }
        if (day && !voided.contains(std::string(textView(query.getColumn(1))))) {
            units.add(textView(query.getColumn(2)), {*day, query.getColumn(3).getDouble()});
        }
    }
}

// Takes the lines of the voided sales that the hourly summary counted off again.
void subtractVoided(SQLite::Database &connection, DayUnits &units,
                    const std::unordered_set<std::string> &voided,
                    const std::function<bool(std::int64_t)> &fromSummary, const LocalTimeZone &zone)
{
    SQLite::Statement query(connection,
                            "SELECT l.sort_time, l.product_id, l.quantity FROM sale_summaries AS s"
                            " JOIN sale_line_summaries AS l ON l.sort_time = s.sort_time AND l.id = s.id"
                            " AND l.source = s.source WHERE s.id = ? AND s.source = 'si_history'"
                            " AND l.product_id IS NOT NULL AND l.sort_time GLOB"
                            " '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:*'");
    for (const std::string &id : voided) {
        query.reset();
        query.bind(1, id);
        while (query.executeStep()) {
            std::string time = query.getColumn(0).getString();
            const std::optional<std::int64_t> utcDay = dayOfIsoDate(std::string_view(time).substr(0, 10));
            const std::optional<std::int64_t> day = localDayOf(time, zone);
            if (utcDay && day && fromSummary(*utcDay)) {
                units.add(textView(query.getColumn(1)), {*day, -query.getColumn(2).getDouble()});
            }
        }
    }
}

} // namespace

SiUnitsPerDay siHistoryDayUnits(SQLite::Database &connection, const LocalTimeZone &zone, SiInstant now,
                                std::int64_t first, int count)
{
    catchUpSummaries(connection);
    SiHistoryDayReading reading(connection, zone, now, first, count);
    while (reading.readNext(connection, std::numeric_limits<int>::max())) {
    }
    return reading.take();
}

// From a day more than asked: the first local day may begin before its UTC date does.
SiHistoryDayReading::SiHistoryDayReading(SQLite::Database &connection, const LocalTimeZone &zone,
                                         SiInstant now, std::int64_t first, int count)
    : _zone(zone)
    , _first(first)
    , _count(count)
    , _voided(voidedSalesSince(connection,
                               Timestamp::fromMicros((now - days{count + 1}).time_since_epoch().count())))
    , _firstUtcDay(utcDayIndex(now - days{count + 1}))
{
    for (std::int64_t day = _firstUtcDay; day <= utcDayIndex(now); ++day) {
        _offsets.push_back(wholeHourOffset(zone, day));
    }
}

bool SiHistoryDayReading::readNext(SQLite::Database &connection, int days)
{
    catchUpSummaries(connection);
    DayUnits units(_units, _first, _count);
    // Runs of days read alike: the same whole-hour offset, or line by line.
    const std::size_t last =
        _nextDay
        + std::min<std::size_t>(static_cast<std::size_t>(std::max(days, 1)), _offsets.size() - _nextDay);
    while (_nextDay < last) {
        std::size_t end = _nextDay + 1;
        while (end < last && _offsets[end] == _offsets[_nextDay]) {
            ++end;
        }
        const std::int64_t from = _firstUtcDay + static_cast<std::int64_t>(_nextDay);
        const std::int64_t to = _firstUtcDay + static_cast<std::int64_t>(end) - 1;
        if (_offsets[_nextDay]) {
            addSummaryDays(connection, units, from, to, *_offsets[_nextDay]);
        } else {
            addLineDays(connection, units, from, to, _zone, _voided);
        }
        _nextDay = end;
    }
    if (_nextDay < _offsets.size()) {
        return true;
    }
    subtractVoided(
        connection, units, _voided,
        [this](std::int64_t day) {
            return day >= _firstUtcDay && day - _firstUtcDay < static_cast<std::int64_t>(_offsets.size())
                   && _offsets[static_cast<std::size_t>(day - _firstUtcDay)].has_value();
        },
        _zone);
    _voided.clear();
    return false;
}
