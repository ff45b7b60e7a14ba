#pragma once

#include "data/intelligence/si_history_day_units.h"
#include "data/intelligence/si_price_tests.h"
#include "intelligence/si_insight.h"
#include "intelligence/si_zone.h"
#include "intelligence/si_zone_weather.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class SiFindingsContext;
struct SiProduct;

// What a kind of weather day brings, in the words of a finding.
struct SiWeatherWords
{
    // "El SMN pronostica …" for the first forecast day.
    std::string forecast;
    // "Viene calor" or "Viene lluvia".
    std::string titleStart;
    // "Cuando hace más calor de lo normal" or "Cuando llueve".
    std::string phrase;
};

// Orders to place before forecast heat or rain, for products that sold clearly more on such days. The
// past is read from `si_history`, which keeps 400 days of sales: that, not the two years of weather the
// server may send, is how far back a product's weather days are looked for.
std::vector<SiInsight> weatherInsights(const SiFindingsContext &context, const SiZoneData &zone,
                                       const std::map<std::string, double> &reorders, const SiRateOf &rateOf);

// How much one slice of the weather's orders works out: for a shop of 3,000 products selling 700
// times a day, a slice takes under a tenth of a second even on a busy machine.
struct SiWeatherSlices
{
    // UTC days of the history read.
    int historyDays = 100;
    std::size_t products = 1000;
};

// `weatherInsights` worked out a slice at a time, for a caller on the interface thread that lets the
// event loop have its turn between two: the history's days a few months at a time, then the products a
// thousand at a time. The same orders whatever the slices. It borrows everything it is made with,
// which must outlive it, and keeps no statement open between two slices.
class SiWeatherPass final
{
public:
    SiWeatherPass(const SiFindingsContext &context, const SiZoneData &zone,
                  const std::map<std::string, double> &reorders, const SiRateOf &rateOf,
                  SiWeatherSlices slices = {});
    SiWeatherPass(const SiWeatherPass &) = delete;
    SiWeatherPass &operator=(const SiWeatherPass &) = delete;

    // Works out one more slice; whether any is left.
    bool step();
    // The orders found, in the order of the products; all of them once `step` answered false.
    std::vector<SiInsight> takeFound() { return std::move(_found); }

private:
    bool readHistory();
    bool findOrders();

    const SiFindingsContext &_context;
    const std::map<std::string, double> &_reorders;
    const SiRateOf &_rateOf;
    SiWeatherSlices _slices;
    // The forecast days of heat and of rain, and what each brings in words.
    std::size_t _hotDays = 0;
    std::size_t _rainyDays = 0;
    SiWeatherWords _heat;
    SiWeatherWords _rain;
    // The local days of the history, oldest first, with their weather and temperature anomaly.
    std::vector<std::int64_t> _dates;
    std::vector<const SiWeatherDay *> _history;
    std::vector<std::optional<double>> _anomalies;
    // Absent once read, or when the forecast asks for nothing.
    std::optional<SiHistoryDayReading> _reading;
    SiUnitsPerDay _units;
    std::size_t _nextProduct = 0;
    std::vector<SiInsight> _found;
};

// The order for `forecastDays` days of such weather for a product selling `rate` a day, `lift` times
// more on them; `reorder` is the engine's own order for it, which this one then includes. Nothing
// when the stock covers those days and one more and the engine orders nothing.
std::optional<SiInsight> weatherProposal(const SiProduct &product, std::size_t forecastDays, double lift,
                                         double rate, std::optional<double> reorder,
                                         const SiWeatherWords &words);
