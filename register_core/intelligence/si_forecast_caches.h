#pragma once

#include "intelligence/si_forecast.h"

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

// Everything the forecaster remembers. Forecasts and scores are held per product (by its index in
// the demand model), so a sale drops its own products' entries without walking everyone else's.
struct SiForecaster::Caches
{
    static constexpr std::int64_t noDay = -(std::int64_t{1} << 40);
    static constexpr std::size_t maxForecasts = 200000;

    // Product index → day → fit; an absent fit is remembered too.
    std::vector<std::map<std::int64_t, std::optional<SiDemandForecast>>> forecasts;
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
