#include "intelligence/si_zone.h"

#include "si_test_time.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const FixedOffsetZone sixWest{-6h};

} // namespace

TEST(SiZoneData, readsEveryMemberWithItsDefaults)
{
    const SiZoneData empty = SiZoneData::fromJson(Json::object(), sixWest);
    EXPECT_EQ(empty.place, "");
    EXPECT_TRUE(empty.prices.empty() && empty.missing.empty() && empty.weather.empty()
                && empty.baskets.empty());

    const Json map = Json::parse(R"({
        "place": "Colonia Centro",
        "prices": {
            "p-frijol": {"median": 150.7, "p25": 120, "p75": 180, "stores": 7.9},
            "p-arroz": {"median": 3000, "p25": 2800, "p75": 3300, "stores": 3, "scope": "state"},
            "p-sal": {"median": 1000, "p25": 900, "p75": 1100, "stores": 3, "scope": "zone"}
        },
        "missing": [{"code": "750100", "median": 2500, "stores": 4},
                    {"code": "750200", "median": -99.9, "stores": 2, "units28": 12.5, "scope": "state"}],
        "weather": [{"day": "2024-05-03", "tmax": 31.5, "forecast": "true"},
                    {"day": "2024-05-04", "rainMm": 4, "rainProb": 80, "forecast": true}],
        "baskets": [{"a": "p-pan", "b": "p-leche", "stores": 5, "lift": 2.5}]
    })");
    const SiZoneData data = SiZoneData::fromJson(map, sixWest);
    EXPECT_EQ(data.place, "Colonia Centro");
    ASSERT_EQ(data.prices.size(), 3u);
    const SiZonePrice &frijol = data.prices.at("p-frijol");
    EXPECT_EQ(frijol.median, 150);
    EXPECT_EQ(frijol.stores, 7);
    EXPECT_TRUE(frijol.local);
    EXPECT_FALSE(data.prices.at("p-arroz").local);
    EXPECT_TRUE(data.prices.at("p-sal").local);

    ASSERT_EQ(data.missing.size(), 2u);
    EXPECT_EQ(data.missing[0].code, "750100");
    EXPECT_EQ(data.missing[0].units28, 0.0);
    EXPECT_TRUE(data.missing[0].local);
    EXPECT_EQ(data.missing[1].median, -99);
    EXPECT_EQ(data.missing[1].units28, 12.5);
    EXPECT_FALSE(data.missing[1].local);

    ASSERT_EQ(data.weather.size(), 2u);
    // Local midnight six hours west of UTC.
    EXPECT_EQ(data.weather[0].day, utcAt(2024, 5, 3, 6));
    EXPECT_EQ(data.weather[0].tmax, 31.5);
    EXPECT_FALSE(data.weather[0].rainMm);
    EXPECT_FALSE(data.weather[0].forecast);
    EXPECT_EQ(data.weather[1].rainProb, 80.0);
    EXPECT_TRUE(data.weather[1].forecast);

    ASSERT_EQ(data.baskets.size(), 1u);
    EXPECT_EQ(data.baskets[0].a, "p-pan");
    EXPECT_EQ(data.baskets[0].b, "p-leche");
    EXPECT_EQ(data.baskets[0].lift, 2.5);
}

TEST(SiZoneData, refusesAMapThatDoesNotFollowItsFormAsAWhole)
{
    const char *const maps[] = {
        R"([])",
        R"({"place": 5})",
        R"({"prices": []})",
        R"({"prices": {"p1": 150}})",
        R"({"prices": {"p1": {"median": 150, "p25": 100, "p75": 200}}})",
        R"({"prices": {"p1": {"median": "150", "p25": 100, "p75": 200, "stores": 3}}})",
        R"({"prices": {"p1": {"median": 150, "p25": 100, "p75": 200, "stores": 3, "scope": 1}}})",
        R"({"missing": {"code": "1"}})",
        R"({"missing": [{"median": 100, "stores": 2}]})",
        R"({"missing": [{"code": "1", "median": 100, "stores": 2, "units28": "many"}]})",
        R"({"weather": [{"tmax": 30}]})",
        R"({"weather": [{"day": "2024-5-3"}]})",
        R"({"weather": [{"day": "2024-02-30"}]})",
        R"({"weather": [{"day": "2024-05-03T00:00"}]})",
        R"({"weather": [{"day": "2024-05-03", "tmax": "hot"}]})",
        R"({"weather": ["2024-05-03"]})",
        R"({"baskets": [{"a": "p1", "b": "p2", "stores": 3}]})",
        R"({"baskets": [{"a": "p1", "b": 2, "stores": 3, "lift": 2}]})",
        R"({"prices": {"p1": {"median": 1e300, "p25": 100, "p75": 200, "stores": 3}}})",
    };
    for (const char *map : maps) {
        SCOPED_TRACE(map);
        EXPECT_THROW(SiZoneData::fromJson(Json::parse(map), sixWest), std::invalid_argument);
    }
}

TEST(SiZoneStart, readsRatesByCategoryKeyAndChecksTheProfile)
{
    const SiZoneStart start = SiZoneStart::fromJson(Json::parse(R"({
        "rates": {"pan": {"unitsPerDay": 12.5, "stores": 6.8}, "lacteos": {"unitsPerDay": 3, "stores": 4}},
        "profile": {"weekday": [1, 1, 1, 1, 1.2, 1.4, 0.8], "payday": [1.3, 1.1, 1, 0.9]}
    })"));
    ASSERT_EQ(start.rates.size(), 2u);
    EXPECT_EQ(start.rates.at("pan").unitsPerDay, 12.5);
    EXPECT_EQ(start.rates.at("pan").stores, 6);
    EXPECT_EQ(start.rates.at("lacteos").unitsPerDay, 3.0);
    EXPECT_TRUE(SiZoneStart::fromJson(Json::object()).rates.empty());

    const char *const refused[] = {
        R"("rates")",
        R"({"rates": []})",
        R"({"rates": {"pan": {"unitsPerDay": 2}}})",
        R"({"rates": {"pan": {"stores": 2, "unitsPerDay": "2"}}})",
        R"({"profile": [1, 2]})",
        R"({"profile": {"weekday": 1}})",
        R"({"profile": {"weekday": [1, "x"]}})",
        R"({"profile": {"payday": {"0": 1}}})",
    };
    for (const char *map : refused) {
        SCOPED_TRACE(map);
        EXPECT_THROW(SiZoneStart::fromJson(Json::parse(map)), std::invalid_argument);
    }
}
