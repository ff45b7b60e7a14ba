#pragma once

#include "intelligence/si_time.h"

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

// The anonymous figures of other stores that the server shares. Readers take the server's JSON and
// refuse a map that does not follow its form as a whole (std::invalid_argument): half a map read
// would pass for the zone's truth. Numbers read as whole numbers are truncated toward zero.

// The zone's price band of one product, in centavos.
struct SiZonePrice
{
    std::int64_t median = 0;
    std::int64_t p25 = 0;
    std::int64_t p75 = 0;
    // How many stores the figures come from.
    std::int64_t stores = 0;
    // False when the figures cover the whole state rather than the zone.
    bool local = true;

    static SiZonePrice fromJson(const nlohmann::ordered_json &object);
};

// A product the zone sells and this store does not.
struct SiZoneMissing
{
    std::string code;
    std::int64_t median = 0;
    std::int64_t stores = 0;
    // Units a store sells in 28 days.
    double units28 = 0.0;
    bool local = true;

    static SiZoneMissing fromJson(const nlohmann::ordered_json &object);
};

struct SiWeatherDay
{
    // The local midnight of the day.
    SiInstant day;
    std::optional<double> tmax;
    std::optional<double> rainMm;
    std::optional<double> rainProb;
    // A forecast rather than an observed day.
    bool forecast = false;

    static SiWeatherDay fromJson(const nlohmann::ordered_json &object, const LocalTimeZone &zone);
};

// Two products the zone's stores sell together more often than chance.
struct SiZoneBasket
{
    std::string a;
    std::string b;
    std::int64_t stores = 0;
    // How many times more often they are bought together than independently.
    double lift = 0.0;
    bool local = true;

    static SiZoneBasket fromJson(const nlohmann::ordered_json &object);
};

struct SiZoneData
{
    std::string place;
    // Keyed by product id, as the zone findings look them up.
    std::map<std::string, SiZonePrice> prices;
    std::vector<SiZoneMissing> missing;
    std::vector<SiWeatherDay> weather;
    // `a` and `b` are product ids.
    std::vector<SiZoneBasket> baskets;

    static SiZoneData fromJson(const nlohmann::ordered_json &map, const LocalTimeZone &zone);
};

// What comparable stores sell of each kind of goods, for a store that is just starting.
struct SiZoneRate
{
    std::int64_t stores = 0;
    double unitsPerDay = 0.0;
};

struct SiZoneStart
{
    // Keyed by knowledge category key, as the starter-stock findings look them up.
    std::map<std::string, SiZoneRate> rates;

    // The map's "profile" is checked here but read by the forecaster's network prior, not kept.
    static SiZoneStart fromJson(const nlohmann::ordered_json &map);
};
