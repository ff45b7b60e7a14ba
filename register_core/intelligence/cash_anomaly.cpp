/*
 * Compares one cashier window with past windows and reports voids or shortages when they are both
 * above normal and rare. Counts are first turned into rates, and robustExcess tells whether the
 * window lies above the median. Only then is an isolation forest fitted, whose scores become an
 * empirical p-value. The smaller of the two p-values decides whether there is an anomaly and of
 * which kind.
 */
#include "intelligence/cash_anomaly.h"

#include "intelligence/isolation_forest.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The smallest p-value possible is 1 / (1 + history), so 19 windows can just reach 1 / 20 = 0.05,
// while 18 would stop at 1 / 19 = 0.053 and could never pass maxPValue.
constexpr std::size_t minHistory = 19;
// Floors on the plain counts, since a rate over few sales or closes jumps with a single event: one
// void in two sales is already 0.5.
constexpr std::int64_t minVoids = 3;
constexpr std::int64_t minShortCloses = 2;
constexpr double maxPValue = 0.05;

double ratio(std::int64_t part, std::int64_t whole)
{
    return whole < 1 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

using Features = std::function<std::vector<double>(const CashWindow &)>;

// (1 + history points scoring at least the window) / (1 + history points). The window is grown
// into the forest with the history: splits fall only between points a tree holds, so a window
// beyond every history point would otherwise share the extreme point's leaf and its score, and
// could never reach the smallest p-value.
double empiricalPValue(const std::vector<CashWindow> &history, const CashWindow &window,
                       const Features &features)
{
    std::vector<std::vector<double>> points;
    points.reserve(history.size() + 1);
    for (const CashWindow &past : history) {
        points.push_back(features(past));
    }
    // The window goes in last, so that back() finds it for scoring and pop_back() leaves only
    // history to be counted.
    points.push_back(features(window));
    const IsolationForest forest = IsolationForest::fit(points);
    const double s = forest.score(points.back());
    points.pop_back();
    // A tie counts against the window. With 39 history points and one scoring as high, the result
    // is 2 / 40 = 0.05.
    const auto atLeast = std::count_if(points.begin(), points.end(), [&](const std::vector<double> &point) {
        return forest.score(point) >= s;
    });
    return (1.0 + static_cast<double>(atLeast)) / (1.0 + static_cast<double>(points.size()));
}

std::vector<double> ratesOf(const std::vector<CashWindow> &history, double (*rate)(const CashWindow &))
{
    std::vector<double> rates;
    rates.reserve(history.size());
    for (const CashWindow &window : history) {
        rates.push_back(rate(window));
    }
    return rates;
}

} // namespace

double voidRateOf(const CashWindow &window)
{
    return ratio(window.voids, window.sales);
}

double shortCloseRateOf(const CashWindow &window)
{
    return ratio(window.shortCloses, window.closes);
}

double shortagePerSaleOf(const CashWindow &window)
{
    return ratio(window.shortage, window.sales);
}

// Takes its own copy because nth_element reorders the values. For 4, 1, 3, 2 the middle index is 2
// and the result is 3.
double upperMedian(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// For the values 1, 2, 3, 4, 10 the median is 3 and the median deviation 1, so x = 5 gives 2. The
// divisor is always positive, so the sign tells on which side of the median x lies.
double robustExcess(double x, const std::vector<double> &values)
{
    const double m = upperMedian(values);
    std::vector<double> deviations;
    deviations.reserve(values.size());
    double highest = m;
    for (double value : values) {
        deviations.push_back(std::abs(value - m));
        highest = std::max(highest, value);
    }
    double d = upperMedian(std::move(deviations));
    // More than half the values may equal the median, as with rates that are mostly 0. For 0, 0,
    // 0, 4 the divisor becomes 4 / 2 + 0.000001, and the small term keeps it above 0 when all
    // values are equal.
    if (!(d > 0.0)) {
        d = std::abs(highest - m) / 2.0 + 0.000001;
    }
    return (x - m) / d;
}

std::optional<CashAnomaly> detectCashAnomaly(const std::vector<CashWindow> &history, const CashWindow &window)
{
    if (history.size() < minHistory) {
        return std::nullopt;
    }
    const std::vector<double> voidRates = ratesOf(history, voidRateOf);
    const double typicalVoidRate = upperMedian(voidRates);
    // The forest scores how isolated a point is, not in which direction, so an unusually low rate
    // could score high as well. This test lets only windows above the median through.
    const bool voidsSuspect = window.voids >= minVoids && robustExcess(voidRateOf(window), voidRates) > 0.0;
    const bool shortagesSuspect =
        window.shortCloses >= minShortCloses
        && (robustExcess(shortCloseRateOf(window), ratesOf(history, shortCloseRateOf)) > 0.0
            || robustExcess(shortagePerSaleOf(window), ratesOf(history, shortagePerSaleOf)) > 0.0);
    // A behaviour that is not suspect gets 1.0, which cannot pass maxPValue, and its forest is
    // never fitted.
    const double voidP =
        voidsSuspect ? empiricalPValue(history, window,
                                       [](const CashWindow &w) { return std::vector<double>{voidRateOf(w)}; })
                     : 1.0;
    // Either rate above normal is enough to get here, but the forest then judges both together as
    // one point.
    const double shortageP =
        shortagesSuspect
            ? empiricalPValue(history, window,
                              [](const CashWindow &w) {
                                  return std::vector<double>{shortCloseRateOf(w), shortagePerSaleOf(w)};
                              })
            : 1.0;
    const double p = std::min(voidP, shortageP);
    if (p > maxPValue) {
        return std::nullopt;
    }
    return CashAnomaly{voidP <= shortageP ? CashAnomalyKind::voids : CashAnomalyKind::shortages, p,
                       typicalVoidRate};
}
