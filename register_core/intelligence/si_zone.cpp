/*
 * Turns the server's JSON into zone prices, missing products, weather, baskets and starting rates.
 * The small readers at the top check one value each and throw through `refuse`; the fromJson
 * methods combine them, the container ones calling the item ones. Results are built in local
 * objects, so a refusal anywhere leaves the caller with an exception and no partly filled data.
 */
#include "intelligence/si_zone.h"

#include "intelligence/si_calendar.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;

// The one place that throws, so every refusal made here has the same type and prefix. As it never
// returns, callers can use the checked value right after it.
[[noreturn]] void refuse(std::string_view what)
{
    throw std::invalid_argument("zone data: " + std::string(what));
}

// Hands back the same reference, so a check can be chained straight into a loop over the members.
const Json &requireObject(const Json &value, std::string_view what)
{
    if (!value.is_object()) {
        refuse(std::string(what) + " is not an object");
    }
    return value;
}

// A member that may be absent or null; any other value of the wrong type refuses the map.
const Json *optionalMember(const Json &object, const char *key)
{
    // The pointer leads into the caller's JSON and is good only while that document lives
    // unchanged.
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Null counts as missing here, because optionalMember treats it as absent.
const Json &requiredMember(const Json &object, const char *key)
{
    const Json *found = optionalMember(object, key);
    if (found == nullptr) {
        refuse(std::string("\"") + key + "\" is missing");
    }
    return *found;
}

double numberOf(const Json &value, const char *key)
{
    if (!value.is_number()) {
        refuse(std::string("\"") + key + "\" is not a number");
    }
    return value.get<double>();
}

// Accepts fractional figures and cuts them: 12.9 gives 12 and -12.9 gives -12.
std::int64_t wholeOf(const Json &value, const char *key)
{
    // 2^63 is exact in a double; a figure beyond it is no count of stores or centavos.
    constexpr double limit = 9223372036854775808.0;
    const double number = std::trunc(numberOf(value, key));
    // The range is uneven because -2^63 fits in an int64 and 2^63 does not. The check must precede
    // the cast, which is undefined out of range; written as a negation, it refuses NaN too.
    if (!(number < limit && number >= -limit)) {
        refuse(std::string("\"") + key + "\" is out of range");
    }
    return static_cast<std::int64_t>(number);
}

std::string textOf(const Json &value, const char *key)
{
    if (!value.is_string()) {
        refuse(std::string("\"") + key + "\" is not text");
    }
    return value.get<std::string>();
}

// Absent or null gives an empty optional, while a value of another type still throws.
std::optional<double> optionalNumber(const Json &object, const char *key)
{
    const Json *found = optionalMember(object, key);
    return found == nullptr ? std::nullopt : std::optional(numberOf(*found, key));
}

// Only "state" says the figures are not the zone's own.
bool isLocal(const Json &object)
{
    const Json *scope = optionalMember(object, "scope");
    // A missing scope counts as local, and so does any text other than "state"; a scope that is
    // not text refuses the map.
    return scope == nullptr || textOf(*scope, "scope") != "state";
}

// Returns null for an absent list, so callers skip the section and keep its default empty vector.
const Json *optionalArray(const Json &map, const char *key)
{
    const Json *found = optionalMember(map, key);
    if (found != nullptr && !found->is_array()) {
        refuse(std::string("\"") + key + "\" is not a list");
    }
    return found;
}

// The local midnight of a "YYYY-MM-DD" date.
SiInstant localMidnightOf(const std::string &text, const LocalTimeZone &zone)
{
    const std::optional<std::int64_t> day = dayOfIsoDate(text);
    if (!day) {
        refuse("\"day\" is not a date");
    }
    return localMidnight(*day, zone);
}

// Checks the form only and keeps nothing. An absent or null list passes, but a null inside a list
// is refused because it is not a number.
void checkNumberList(const Json &profile, const char *key)
{
    const Json *list = optionalMember(profile, key);
    if (list == nullptr) {
        return;
    }
    if (!list->is_array()) {
        refuse(std::string("\"") + key + "\" is not a list");
    }
    for (const Json &value : *list) {
        // Called for its exception; the number itself is dropped.
        numberOf(value, key);
    }
}

} // namespace

SiZonePrice SiZonePrice::fromJson(const Json &object)
{
    requireObject(object, "a price");
    return SiZonePrice{wholeOf(requiredMember(object, "median"), "median"),
                       wholeOf(requiredMember(object, "p25"), "p25"),
                       wholeOf(requiredMember(object, "p75"), "p75"),
                       wholeOf(requiredMember(object, "stores"), "stores"), isLocal(object)};
}

SiZoneMissing SiZoneMissing::fromJson(const Json &object)
{
    requireObject(object, "a missing product");
    // Without "units28" the product is kept with 0.0 units, whereas code, median and stores are
    // required.
    return SiZoneMissing{textOf(requiredMember(object, "code"), "code"),
                         wholeOf(requiredMember(object, "median"), "median"),
                         wholeOf(requiredMember(object, "stores"), "stores"),
                         optionalNumber(object, "units28").value_or(0.0), isLocal(object)};
}

SiWeatherDay SiWeatherDay::fromJson(const Json &object, const LocalTimeZone &zone)
{
    requireObject(object, "a weather day");
    // Looked up directly because this flag never refuses the map: absent, null or not a boolean
    // all read as false.
    const auto forecast = object.find("forecast");
    // The date becomes an instant through the zone, so the same text gives different instants
    // under different offsets.
    return SiWeatherDay{localMidnightOf(textOf(requiredMember(object, "day"), "day"), zone),
                        optionalNumber(object, "tmax"), optionalNumber(object, "rainMm"),
                        optionalNumber(object, "rainProb"),
                        forecast != object.end() && forecast->is_boolean() && forecast->get<bool>()};
}

SiZoneBasket SiZoneBasket::fromJson(const Json &object)
{
    requireObject(object, "a basket");
    return SiZoneBasket{textOf(requiredMember(object, "a"), "a"), textOf(requiredMember(object, "b"), "b"),
                        wholeOf(requiredMember(object, "stores"), "stores"),
                        numberOf(requiredMember(object, "lift"), "lift"), isLocal(object)};
}

// Every section is optional, and an absent one leaves its field empty. Within a section that is
// present, one malformed item throws and discards everything read so far.
SiZoneData SiZoneData::fromJson(const Json &map, const LocalTimeZone &zone)
{
    requireObject(map, "the zone map");
    SiZoneData data;
    if (const Json *place = optionalMember(map, "place")) {
        data.place = textOf(*place, "place");
    }
    if (const Json *prices = optionalMember(map, "prices")) {
        // "prices" is an object keyed by product id, unlike the lists below, so it goes through
        // requireObject instead of optionalArray.
        for (const auto &[productId, price] : requireObject(*prices, "\"prices\"").items()) {
            data.prices.insert_or_assign(productId, SiZonePrice::fromJson(price));
        }
    }
    if (const Json *missing = optionalArray(map, "missing")) {
        for (const Json &item : *missing) {
            data.missing.push_back(SiZoneMissing::fromJson(item));
        }
    }
    if (const Json *weather = optionalArray(map, "weather")) {
        for (const Json &item : *weather) {
            data.weather.push_back(SiWeatherDay::fromJson(item, zone));
        }
    }
    if (const Json *baskets = optionalArray(map, "baskets")) {
        for (const Json &item : *baskets) {
            data.baskets.push_back(SiZoneBasket::fromJson(item));
        }
    }
    return data;
}

// Reads the rates by category and requires both figures of each, so a rate lacking its store count
// refuses the whole map.
SiZoneStart SiZoneStart::fromJson(const Json &map)
{
    requireObject(map, "the zone-start map");
    SiZoneStart start;
    if (const Json *rates = optionalMember(map, "rates")) {
        for (const auto &[categoryKey, rate] : requireObject(*rates, "\"rates\"").items()) {
            requireObject(rate, "a rate");
            start.rates.insert_or_assign(
                categoryKey, SiZoneRate{wholeOf(requiredMember(rate, "stores"), "stores"),
                                        numberOf(requiredMember(rate, "unitsPerDay"), "unitsPerDay")});
        }
    }
    // Nothing here reaches `start`, yet a malformed profile still throws and the rates already
    // read are lost with it.
    if (const Json *profile = optionalMember(map, "profile")) {
        requireObject(*profile, "\"profile\"");
        checkNumberList(*profile, "weekday");
        checkNumberList(*profile, "payday");
    }
    return start;
}
