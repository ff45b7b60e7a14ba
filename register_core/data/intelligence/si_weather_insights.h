#pragma once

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

// Orders to place before forecast heat or rain, for products that sold clearly more on such days. The
// past is read from `si_history`, which keeps 400 days of sales: that, not the two years of weather the
// server may send, is how far back a product's weather days are looked for.
std::vector<SiInsight> weatherInsights(const SiFindingsContext &context, const SiZoneData &zone,
                                       const std::map<std::string, double> &reorders, const SiRateOf &rateOf);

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

// The order for `forecastDays` days of such weather for a product selling `rate` a day, `lift` times
// more on them; `reorder` is the engine's own order for it, which this one then includes. Nothing
// when the stock covers those days and one more and the engine orders nothing.
std::optional<SiInsight> weatherProposal(const SiProduct &product, std::size_t forecastDays, double lift,
                                         double rate, std::optional<double> reorder,
                                         const SiWeatherWords &words);
