#pragma once

#include "intelligence/si_forecast.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// How one past window of a product fared: the forecast's demand class, the probability it gave to
// selling less than what really sold, and whether a stock-out hid part of the demand.
struct SiScore
{
    int demandClass = 0;
    double p = 0.0;
    bool censored = false;
};

// One product's remembered fits by day, in day order: most products are asked about one or two days,
// so a flat list beats a tree on the walk over the whole catalogue.
class SiDayFits final
{
public:
    using Entry = std::pair<std::int64_t, std::optional<SiDemandForecast>>;

    const Entry *find(std::int64_t day) const
    {
        const auto found = lowerBound(day);
        return found != _entries.end() && found->first == day ? &*found : nullptr;
    }
    void insert(std::int64_t day, std::optional<SiDemandForecast> fit)
    {
        _entries.insert(lowerBound(day), Entry{day, std::move(fit)});
    }
    // Drops the fits of days after `day`; returns how many.
    std::size_t eraseAfter(std::int64_t day)
    {
        const auto later =
            std::upper_bound(_entries.begin(), _entries.end(), day,
                             [](std::int64_t value, const Entry &entry) { return value < entry.first; });
        const auto dropped = static_cast<std::size_t>(_entries.end() - later);
        _entries.erase(later, _entries.end());
        return dropped;
    }

private:
    std::vector<Entry>::const_iterator lowerBound(std::int64_t day) const
    {
        return std::lower_bound(_entries.begin(), _entries.end(), day,
                                [](const Entry &entry, std::int64_t value) { return entry.first < value; });
    }

    std::vector<Entry> _entries;
};

// Everything the forecaster remembers. Forecasts and scores are held per product (by its index in
// the demand model), so a sale drops its own products' entries without walking everyone else's.
struct SiForecaster::Caches
{
    static constexpr std::int64_t noDay = -(std::int64_t{1} << 40);

    // Product index → day → fit; an absent fit is remembered too.
    std::vector<SiDayFits> forecasts;
    std::size_t forecastCount = 0;
    // Product index → (horizon bucket, origin day) → score.
    std::vector<std::map<std::pair<int, std::int64_t>, std::optional<SiScore>>> scores;
    std::map<std::int64_t, SiStoreProfile> storeProfiles;
    std::map<std::int64_t, std::vector<std::string>> samples;
    std::map<std::tuple<std::int64_t, int, double>, std::map<int, SiCalibration>> calibrations;
    // The latest day a forecast was asked for.
    std::int64_t maxDay = noDay;

    void clearForecasts()
    {
        forecasts.clear();
        forecastCount = 0;
    }
    // Drops the product's fits of days after `day` and its scores whose window reaches `day`.
    void dropProductAfter(std::size_t index, std::int64_t day);
};
