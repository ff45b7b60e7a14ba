/*
 * Checks each active product's sales against its forecast in two ways: whether the silence since
 * the last sale is too long for the stock on record, and whether today's units are too many for
 * the time of day. detect scales the forecast for a day by the share of demand that shareOfDay
 * gives for the elapsed hours, then asks a count distribution how unlikely the observation is.
 * phantomPosterior and spikeLevel turn the configured threshold into a decision for each check.
 * Products without a recorded sale or a sound forecast are passed over, and one product may raise
 * both signals.
 */
#include "intelligence/signal_detector.h"

#include "intelligence/demand_model.h"
#include "intelligence/si_calendar.h"
#include "intelligence/si_forecast.h"
#include "intelligence/si_product.h"
#include "intelligence/si_rounding.h"
#include "intelligence/si_sound_forecast.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace std::chrono_literals;

// Bounds the loop in shareOfDay: a product silent for months is judged on the first 336 hours
// after its last sale.
constexpr int longestWalkHours = 336;
// Below this a spike is not raised however improbable the count: 2 units where 0.01 were expected
// stay silent.
constexpr double smallestSpikeUnits = 5.0;

std::array<double, 24> hourFactorsOf(const DemandModel &demand, const ProductDemand &product)
{
    std::array<double, 24> factors{};
    const std::span<const double> store(demand.hourWeights());
    for (int hour = 0; hour < 24; ++hour) {
        factors[static_cast<std::size_t>(hour)] = DemandModel::profileFactor(
            std::span<const double>(product.hourUnits), store, hour, ProfileSmoothing::neighbours);
    }
    return factors;
}

} // namespace

double phantomPosterior(double p0, double prior)
{
    return prior / (p0 * (1.0 - prior) + prior);
}

// A threshold of 0.95 over 100 products leaves each 0.05 / 100 = 0.0005, which holds the chance of
// a false spike anywhere in the list to about 0.05. The minimum of 1 avoids a division by zero.
double spikeLevel(double threshold, std::size_t activeProducts)
{
    return (1.0 - threshold) / static_cast<double>(std::max<std::size_t>(activeProducts, 1));
}

// Adds up slices cut at the full hours, each weighted by its factor over 24, so factors averaging
// 1 make a whole day 1 and several days more than 1. From 08:30 to 10:00 with factors 2 and 3 the
// share is 0.5 * 2 / 24 + 3 / 24 = 0.167. An end at or before the start gives 0.
double shareOfDay(SiInstant fromWall, SiInstant toWall, const std::array<double, 24> &hourFactors)
{
    double share = 0.0;
    SiInstant at = fromWall;
    for (int step = 0; at < toWall && step < longestWalkHours; ++step) {
        const auto hourStart = std::chrono::floor<std::chrono::hours>(at);
        const SiInstant sliceEnd = std::min<SiInstant>(hourStart + 1h, toWall);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sliceEnd - at).count();
        // Adding 24 keeps the index within 0 to 23 for times before 1970, whose remainder is
        // negative.
        const auto hour = static_cast<std::size_t>(((hourStart.time_since_epoch().count() % 24) + 24) % 24);
        share += static_cast<double>(seconds) / 3600.0 * hourFactors[hour] / 24.0;
        at = sliceEnd;
    }
    return share;
}

// Keeps references to the demand model, the forecaster and the zone, so all three must outlive the
// detector.
SignalDetector::SignalDetector(const DemandModel &demand, SiForecaster &forecaster, const LocalTimeZone &zone,
                               double phantomPrior, double threshold)
    : _demand(demand)
    , _forecaster(forecaster)
    , _zone(zone)
    , _phantomPrior(phantomPrior)
    , _threshold(threshold)
{
}

std::vector<SiSignal> SignalDetector::detect(const std::vector<SiProduct> &products, SiInstant now) const
{
    const std::int64_t today = localDayIndex(now, _zone);
    // Wall-clock times are kept as instants read as if the wall clock were UTC.
    const SiInstant wallNow = std::chrono::floor<std::chrono::minutes>(now + _zone.utcOffsetAt(now));
    // Includes the seconds cut from wallNow, so a last sale shifted by it lies exactly as far from
    // wallNow as the sale itself does from now.
    const auto offset = wallNow - now;
    const SiInstant midnightWall = std::chrono::floor<std::chrono::days>(wallNow);
    const auto active = static_cast<std::size_t>(std::count_if(
        products.begin(), products.end(), [](const SiProduct &product) { return product.active; }));
    const double tailLevel = spikeLevel(_threshold, active);

    std::vector<SiSignal> raised;
    for (const SiProduct &product : products) {
        const ProductDemand *record = product.active ? _demand.product(product.id) : nullptr;
        if (record == nullptr || !record->lastSale) {
            continue;
        }
        const std::optional<SiDemandForecast> forecast = _forecaster.forecast(product.id, today);
        if (!forecast || !isSoundForecast(*forecast)) {
            continue;
        }
        // A negative weekday factor is cut to 0; the day then expects nothing, and neither check
        // below can raise a signal.
        const double dayUnits =
            forecast->level
            * std::max(0.0, forecast->weekdayFactors[static_cast<std::size_t>(weekdayOfDay(today))])
            * forecast->paydayFactors[static_cast<std::size_t>(paydayClassOfDay(today))];
        const double perTicket = forecast->unitsPerTicket;
        const double dayTickets = perTicket > 0.0 ? dayUnits / perTicket : 0.0;
        const std::array<double, 24> hourFactors = hourFactorsOf(_demand, *record);

        if (product.stockKept && product.stock > 0.0 && dayTickets > 0.0) {
            const double expectedTickets =
                dayTickets * shareOfDay(*record->lastSale + offset, wallNow, hourFactors);
            // The chance of no ticket at all. The variance is the mean plus dispersion times the
            // mean squared: 4 tickets at dispersion 0.5 give 12.
            const double p0 =
                nbCdf(0, expectedTickets,
                      forecast->dispersion * expectedTickets * expectedTickets + expectedTickets);
            if (phantomPosterior(p0, _phantomPrior) >= _threshold) {
                const auto minutes =
                    std::chrono::duration_cast<std::chrono::minutes>(now - *record->lastSale).count();
                // The signal carries p0 and not the posterior, which puts it on the same scale as
                // a spike's tail in the final sort.
                raised.push_back({SiSignalKind::phantomStock, product.id, p0,
                                  roundedToDecimals(static_cast<double>(minutes) / 60.0, 1),
                                  roundedToDecimals(expectedTickets, 1)});
            }
        }

        const double *sold = record->unitsByLocalDay.find(today);
        const double soldToday = sold != nullptr ? *sold : 0.0;
        const double expectedUnits = dayUnits * shareOfDay(midnightWall, wallNow, hourFactors);
        if (soldToday >= smallestSpikeUnits && expectedUnits > 0.0 && perTicket > 0.0) {
            // Units become whole tickets, rounded up: 7 units at 2 per ticket count as 4. The 1e-9
            // keeps a quotient that floating point left a hair above 3 from becoming 4.
            const double tickets = std::ceil(soldToday / perTicket - 1e-9);
            const double mean = expectedUnits / perTicket;
            // A count past any table is a spike beyond doubt.
            const double tail = tickets < 1e15 ? 1.0
                                                     - nbCdf(static_cast<std::int64_t>(tickets) - 1, mean,
                                                             forecast->dispersion * mean * mean + mean)
                                               : 0.0;
            if (tail < tailLevel) {
                // One minus a cumulative probability can land just below zero in floating point,
                // so the reported chance is held at 0.
                raised.push_back({SiSignalKind::demandSpike, product.id, std::max(0.0, tail), soldToday,
                                  roundedToDecimals(expectedUnits, 2)});
            }
        }
    }
    // Signals of equal probability keep the order of the products passed in.
    std::stable_sort(raised.begin(), raised.end(), [](const SiSignal &left, const SiSignal &right) {
        return left.probability < right.probability;
    });
    return raised;
}
