/*
 * Turns a list of sales into the figures, series and heat grid of one report, and holds the small
 * calculations that read a finished report. Each sale is first reduced to its time, total and
 * local calendar position. computePanorama then splits those facts at the period's start: later
 * ones feed the series and totals, earlier ones feed the expected values and the previous margin.
 * The hour list is settled before anything else, because the heat grid and the hourly series are
 * both laid out on it. Facts and reports' working lists point back into the caller's sales, so
 * nothing may reorder those while a report is computed.
 */
#include "data/panorama/panorama_report.h"

#include "data/panorama/panorama_local_time.h"
#include "data/panorama/panorama_values.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <set>

namespace {

constexpr qint64 dayMicros = 86400LL * Timestamp::microsPerSecond;

// Indexed by weekday minus one, so Monday, weekday 1, comes first.
const std::array<const char *, 7> weekdayShort = {"Lun", "Mar", "Mié", "Jue", "Vie", "Sáb", "Dom"};

// What a drawing reads of one sale, taken once.
struct SaleFacts
{
    // Borrowed from the vector given to factsOf, which must outlive the facts.
    const PanoramaSale *sale = nullptr;
    Timestamp at;
    qint64 total = 0;
    PanoramaLocalTime::Local local;
};

std::vector<SaleFacts> factsOf(const std::vector<PanoramaSale> &sales, PanoramaLocalTime &clock)
{
    std::vector<SaleFacts> facts;
    facts.reserve(sales.size());
    for (const PanoramaSale &sale : sales) {
        facts.push_back({&sale, sale.occurredAt, sale.total(), clock.of(sale.occurredAt)});
    }
    return facts;
}

// The result is a run without gaps: sales at 6 and 22 give 6 to 22, and no sales give 8 to 20. Its
// first element therefore serves as the offset that turns an hour into a column.
std::vector<int> hoursOfFacts(const std::vector<SaleFacts> &facts)
{
    int first = 8;
    int last = 20;
    for (const SaleFacts &fact : facts) {
        first = std::min(first, fact.local.hour);
        last = std::max(last, fact.local.hour);
    }
    std::vector<int> hours;
    for (int hour = first; hour <= last; ++hour) {
        hours.push_back(hour);
    }
    return hours;
}

// Expected sales per weekday and hour: the history's sales of that weekday and hour over the
// number of distinct dates of that weekday in the history.
class Expectation final
{
public:
    void add(const SaleFacts &fact)
    {
        _sums[fact.local.weekday - 1][fact.local.hour] += fact.total;
        // A set of Julian days, so many sales on one date still count as one day in the divisor.
        _dates[fact.local.weekday - 1].insert(fact.local.date.toJulianDay());
    }

    qint64 hour(int weekday, int hour) const
    {
        const auto days = static_cast<qint64>(_dates[weekday - 1].size());
        // Dates without any sale are not in the divisor, and a weekday without history expects 0.
        // The division drops the remainder: 1000 over three Mondays gives 333.
        return days == 0 ? 0 : _sums[weekday - 1][hour] / days;
    }

    qint64 day(int weekday) const
    {
        qint64 sum = 0;
        for (int h = 0; h < 24; ++h) {
            // Summing the already rounded hours keeps a day's expectation equal to the sum of its
            // hourly ones.
            sum += hour(weekday, h);
        }
        return sum;
    }

private:
    std::array<std::array<qint64, 24>, 7> _sums{};
    std::array<std::set<qint64>, 7> _dates;
};

// Finds the entry whose field equals the key, or appends a zeroed one, then lets the callback add
// to it. The linear search keeps entries in order of first appearance, which callers rely on for
// the first foreign currency and for ties at the peak hour.
template <typename Entry, typename Key, typename Add>
void addInOrder(std::vector<Entry> &entries, const Key &key, Key Entry::*field, Add add)
{
    auto found =
        std::find_if(entries.begin(), entries.end(), [&](const Entry &entry) { return entry.*field == key; });
    if (found == entries.end()) {
        Entry entry{};
        entry.*field = key;
        entries.push_back(entry);
        found = entries.end() - 1;
    }
    add(*found);
}

struct CurrencyAmount
{
    QString code;
    qint64 amount = 0;
};

struct HourSales
{
    int hour = 0;
    qint64 sales = 0;
};

void addTotals(PanoramaReport &report, const std::vector<const SaleFacts *> &current,
               const QString &primaryCurrency)
{
    std::vector<CurrencyAmount> foreign;
    std::vector<HourSales> byHour;
    qint64 cost = 0;
    for (const SaleFacts *fact : current) {
        report.total += fact->total;
        report.tickets += fact->sale->tickets();
        cost += fact->sale->cost();
        fact->sale->forEachPayment([&](const PanoramaPayment &payment) {
            // Payments without a currency, in the primary one, or without an amount in their own
            // currency add nothing to the foreign sums.
            if (payment.currency && *payment.currency != primaryCurrency && payment.amountInCurrency) {
                addInOrder(foreign, *payment.currency, &CurrencyAmount::code,
                           [&](CurrencyAmount &entry) { entry.amount += *payment.amountInCurrency; });
            }
        });
        // Sales without a cashier name share one entry under this label.
        const QString name = fact->sale->cashierName().value_or(QStringLiteral("Sin nombre"));
        addInOrder(report.cashiers, name, &PanoramaCashier::name, [&](PanoramaCashier &entry) {
            entry.sales += fact->total;
            entry.tickets += fact->sale->tickets();
        });
        addInOrder(byHour, fact->local.hour, &HourSales::hour,
                   [&](HourSales &entry) { entry.sales += fact->total; });
    }
    report.profit = report.total - cost;
    for (const CurrencyAmount &entry : foreign) {
        report.foreign.emplace_back(entry.code, entry.amount);
    }
    const HourSales *peak = nullptr;
    for (const HourSales &entry : byHour) {
        // The strict comparison leaves a tie with the hour that appeared first among the sales.
        if (peak == nullptr || entry.sales > peak->sales) {
            peak = &entry;
        }
    }
    if (peak != nullptr) {
        report.peakHour = peak->hour;
    }
}

void addSeries(PanoramaReport &report, PanoramaPeriod period, const std::vector<const SaleFacts *> &current,
               const Expectation &expectation, Timestamp start, Timestamp now, PanoramaLocalTime &clock)
{
    const PanoramaLocalTime::Local today = clock.of(now);
    if (period == PanoramaPeriod::today) {
        for (int hour : report.hours) {
            report.labels.push_back(panoramaHourLabel(hour));
            const qint64 expected = expectation.hour(today.weekday, hour);
            report.expected.push_back(expected);
            // Hours still to come get an empty value instead of 0, keeping the series as long as
            // the labels. They also stay out of expectedSoFar, while the current hour counts in
            // full.
            if (hour > today.hour) {
                report.actual.emplace_back(std::nullopt);
                continue;
            }
            qint64 actual = 0;
            for (const SaleFacts *fact : current) {
                actual += fact->local.hour == hour ? fact->total : 0;
            }
            report.actual.emplace_back(actual);
            report.expectedSoFar += expected;
        }
        return;
    }
    const int days = panoramaDays(period);
    std::vector<qint64> actual(static_cast<size_t>(days), 0);
    for (const SaleFacts *fact : current) {
        // Whole days since the start: a sale 25 hours after it falls in index 1. The index cannot
        // be negative because the current sales all lie at or after the start.
        const qint64 index = (fact->at.micros() - start.micros()) / dayMicros;
        if (index < days) {
            actual[static_cast<size_t>(index)] += fact->total;
        }
    }
    for (int i = 0; i < days; ++i) {
        const PanoramaLocalTime::Local day = clock.of(start.plusDays(i));
        if (period == PanoramaPeriod::week) {
            report.labels.push_back(i == days - 1 ? QStringLiteral("Hoy")
                                                  : QString::fromUtf8(weekdayShort[day.weekday - 1])
                                                        + QLatin1Char(' ') + QString::number(day.date.day()));
        } else {
            report.labels.push_back(QStringLiteral("%1/%2").arg(day.date.day()).arg(day.date.month()));
        }
        report.actual.emplace_back(actual[static_cast<size_t>(i)]);
        report.expected.push_back(expectation.day(day.weekday));
        report.expectedSoFar += report.expected.back();
    }
}

} // namespace

PanoramaReport computePanorama(const std::vector<PanoramaSale> &sales, PanoramaPeriod period, Timestamp now,
                               const QString &primaryCurrency)
{
    PanoramaLocalTime clock;
    const std::vector<SaleFacts> facts = factsOf(sales, clock);
    const int days = panoramaDays(period);
    const Timestamp midnight = PanoramaLocalTime::midnightOf(now);
    // Today is one of the period's days, so 7 days start six days before today's midnight.
    const Timestamp start = midnight.plusDays(-(days - 1));
    const Timestamp previousStart = start.plusDays(-days);
    // Thirty dates counting today, whatever the period.
    const Timestamp heatStart = midnight.plusDays(-29);

    PanoramaReport report;
    report.hours = hoursOfFacts(facts);
    report.heat.assign(7, std::vector<int>(report.hours.size(), 0));
    Expectation expectation;
    // Points into facts, which must not grow or move from here on.
    std::vector<const SaleFacts *> current;
    qint64 previousTotal = 0;
    qint64 previousCost = 0;
    for (const SaleFacts &fact : facts) {
        if (fact.at >= start) {
            current.push_back(&fact);
        } else {
            // Only sales before the period build the expectation, so the period is never measured
            // against itself.
            expectation.add(fact);
            if (fact.at >= previousStart) {
                previousTotal += fact.total;
                previousCost += fact.sale->cost();
            }
        }
        if (fact.at >= heatStart) {
            // The hours cover every fact, so the column is in range: with hours from 8, a sale at
            // 10 lands in column 2.
            report.heat[static_cast<size_t>(fact.local.weekday - 1)]
                       [static_cast<size_t>(fact.local.hour - report.hours.front())] += fact.sale->tickets();
        }
    }
    addSeries(report, period, current, expectation, start, now, clock);
    addTotals(report, current, primaryCurrency);
    // A previous period that sold nothing has no margin to divide out, and
    // panoramaMarginFavourable then answers false.
    if (previousTotal != 0) {
        report.previousMargin =
            static_cast<double>((previousTotal - previousCost) * 100) / static_cast<double>(previousTotal);
    }
    return report;
}

std::vector<int> panoramaHoursOf(const std::vector<PanoramaSale> &sales)
{
    PanoramaLocalTime clock;
    return hoursOfFacts(factsOf(sales, clock));
}

std::pair<Timestamp, Timestamp> panoramaRange(PanoramaPeriod period, Timestamp now)
{
    const Timestamp midnight = PanoramaLocalTime::midnightOf(now);
    // The end is the next midnight and is exclusive, as panoramaInRange compares it.
    return {midnight.plusDays(-(panoramaDays(period) - 1)), midnight.plusDays(1)};
}

PanoramaSalesInRange panoramaInRange(const std::vector<PanoramaSale> &sales, PanoramaPeriod period,
                                     Timestamp now)
{
    const auto [from, to] = panoramaRange(period, now);
    PanoramaSalesInRange kept;
    for (const PanoramaSale &sale : sales) {
        if (from <= sale.occurredAt && sale.occurredAt < to) {
            // Keeps addresses into the caller's vector, so the result is valid only while that
            // vector is unchanged.
            kept.push_back(&sale);
        }
    }
    return kept;
}

QString panoramaHourLabel(int hour)
{
    if (hour < 12) {
        return QString::number(hour) + QStringLiteral(" a. m.");
    }
    // Noon stays 12 and later hours lose 12, so 15 reads 3; midnight takes the branch above and
    // reads 0.
    return QString::number(hour == 12 ? 12 : hour - 12) + QStringLiteral(" p. m.");
}

QString panoramaShortHourLabel(int hour)
{
    if (hour < 12) {
        return QString::number(hour) + QLatin1Char('a');
    }
    return QString::number(hour == 12 ? 12 : hour - 12) + QLatin1Char('p');
}

std::optional<double> panoramaAgainstExpected(const PanoramaReport &report)
{
    if (report.expectedSoFar == 0) {
        return std::nullopt;
    }
    // Percent above or below the expectation: 1200 against 1000 gives 20, and 800 gives -20.
    return (static_cast<double>(report.total) / static_cast<double>(report.expectedSoFar) - 1.0) * 100.0;
}

std::optional<double> panoramaMargin(const PanoramaReport &report)
{
    if (report.total == 0) {
        return std::nullopt;
    }
    return static_cast<double>(report.profit) * 100.0 / static_cast<double>(report.total);
}

bool panoramaMarginFavourable(const PanoramaReport &report)
{
    const std::optional<double> margin = panoramaMargin(report);
    // An equal margin counts as favourable; a missing one on either side does not.
    return margin && report.previousMargin && *margin >= *report.previousMargin;
}

qint64 panoramaAverageTicket(const PanoramaReport &report)
{
    return report.tickets == 0 ? 0 : report.total / report.tickets;
}

std::pair<QString, qint64> panoramaForeignFigure(const PanoramaReport &report)
{
    return report.foreign.empty() ? std::pair<QString, qint64>(QStringLiteral("USD"), 0)
                                  : report.foreign.front();
}

// Looks for USD at any position, unlike panoramaForeignFigure, which takes whichever currency came
// first.
qint64 panoramaDollars(const PanoramaReport &report)
{
    for (const auto &[code, amount] : report.foreign) {
        if (code == QLatin1String("USD")) {
            return amount;
        }
    }
    return 0;
}

int panoramaDaysToPayday(QDate today)
{
    // The 10th gives 5, the 15th gives 0, and the 20th of a 30-day month gives 10.
    return today.day() <= 15 ? 15 - today.day() : today.daysInMonth() - today.day();
}

int panoramaHeatLevel(int count, int maxCount)
{
    if (maxCount == 0) {
        return 0;
    }
    // Subtracting one puts each fifth's upper bound in the lower shade: with a maximum of 10, a
    // count of 2 gives 9 / 10 = 0, 3 gives 14 / 10 = 1, and 10 gives 49 / 10 = 4.
    const int level = (5 * count - 1) / maxCount;
    // A zero count is handled apart since its numerator is -1, and the clamp holds counts above
    // the maximum at 4.
    return std::clamp(count == 0 ? 0 : level, 0, 4);
}
