/*
 * Reads the access settings from JSON and writes the policy part back. `SiAccess::fromJson` takes
 * the flags and hands both the `policy` and the `autoApprove` object to `SiPolicy::fromJson`,
 * because the approval switches also decide levels. Absent settings fall back to defaults, a
 * member that should be an object or a number but is not throws `std::invalid_argument`, and
 * unusable flags and level names are passed over. `levelOf` then answers from the stored levels or
 * from a default for the family.
 */
#include "intelligence/si_access.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<SiFamily, 7> allFamilies{SiFamily::price,     SiFamily::promotion,  SiFamily::order,
                                              SiFamily::inventory, SiFamily::assortment, SiFamily::operation,
                                              SiFamily::customers};
constexpr std::array<SiLevel, 3> allLevels{SiLevel::notify, SiLevel::draft, SiLevel::autoLevel};

// A member of `map`, null when absent or null; anything but an object where one is due is refused.
const Json &objectMember(const Json &map, const char *key)
{
    // Static, because the function returns a reference that must outlive the call.
    static const Json absent;
    // A null `map`, as an earlier lookup may return, gives null again, so lookups can be chained
    // without checks between them.
    if (!map.is_object()) {
        return absent;
    }
    const auto found = map.find(key);
    if (found == map.end() || found->is_null()) {
        return absent;
    }
    if (!found->is_object()) {
        throw std::invalid_argument(std::string("\"") + key + "\" is not an object");
    }
    return *found;
}

// Counts only a literal `true`; the number 1 or the text "true" leaves the flag off.
bool accessFlagOn(const Json &map, const char *key)
{
    if (!map.is_object()) {
        return false;
    }
    const auto found = map.find(key);
    return found != map.end() && found->is_boolean() && found->get<bool>();
}

// Not the opposite of `accessFlagOn`: an absent or non-boolean member makes both return false. It
// serves settings that stay on unless explicitly switched off.
bool accessFlagOff(const Json &map, const char *key)
{
    if (!map.is_object()) {
        return false;
    }
    const auto found = map.find(key);
    return found != map.end() && found->is_boolean() && !found->get<bool>();
}

// A whole number with its fraction cut toward zero, kept within [low, high].
std::optional<std::int64_t> wholeNumber(const Json &limits, const char *key, std::int64_t low,
                                        std::int64_t high)
{
    if (!limits.is_object()) {
        return std::nullopt;
    }
    const auto found = limits.find(key);
    if (found == limits.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_number()) {
        throw std::invalid_argument(std::string("\"") + key + "\" is not a number");
    }
    const double value = std::trunc(found->get<double>());
    // Clamping comes before the cast, since converting a double outside the integer's range is
    // undefined. With bounds 0 and 50, 7.9 gives 7 and 75 gives 50.
    return static_cast<std::int64_t>(std::clamp(value, static_cast<double>(low), static_cast<double>(high)));
}

int limitOf(const Json &limits, const char *key, int fallback, int low, int high)
{
    // The fallback stands in for an absent or null member only; a number out of range becomes the
    // nearest bound instead.
    return static_cast<int>(wholeNumber(limits, key, low, high).value_or(fallback));
}

} // namespace

std::string_view familyName(SiFamily family)
{
    switch (family) {
    case SiFamily::price:
        return "price";
    case SiFamily::promotion:
        return "promotion";
    case SiFamily::order:
        return "order";
    case SiFamily::inventory:
        return "inventory";
    case SiFamily::assortment:
        return "assortment";
    case SiFamily::operation:
        return "operation";
    case SiFamily::customers:
        return "customers";
    }
    // Reached only by a value outside the enumerators.
    return "price";
}

std::string_view levelName(SiLevel level)
{
    switch (level) {
    case SiLevel::notify:
        return "notify";
    case SiLevel::draft:
        return "draft";
    case SiLevel::autoLevel:
        return "auto";
    }
    return "notify";
}

SiPolicy SiPolicy::fromJson(const Json &policy, const Json &autoApprove)
{
    SiPolicy result;
    const Json &levels = objectMember(policy, "levels");
    const auto isSet = [&result](SiFamily family) {
        return std::any_of(result.levels.begin(), result.levels.end(),
                           [family](const auto &entry) { return entry.first == family; });
    };
    // Going through the known families rather than the JSON members ignores unknown names and
    // stores each family at most once, in a fixed order.
    for (const SiFamily family : allFamilies) {
        if (!levels.is_object()) {
            break;
        }
        const auto found = levels.find(std::string(familyName(family)));
        if (found == levels.end() || !found->is_string()) {
            continue;
        }
        const std::string name = found->get<std::string>();
        // A name that matches no level stores nothing, so the family counts as unset below.
        for (const SiLevel level : allLevels) {
            if (name == levelName(level)) {
                result.levels.emplace_back(family, level);
            }
        }
    }
    // An explicit level wins over the switch: with promotion at "notify" and `promotions` true,
    // the family stays at notify.
    if (accessFlagOn(autoApprove, "promotions") && !isSet(SiFamily::promotion)) {
        result.levels.emplace_back(SiFamily::promotion, SiLevel::autoLevel);
    }
    if (accessFlagOn(autoApprove, "orders") && !isSet(SiFamily::order)) {
        result.levels.emplace_back(SiFamily::order, SiLevel::autoLevel);
    }
    const Json &limits = objectMember(policy, "limits");
    result.maxPriceChangePct = limitOf(limits, "maxPriceChangePct", 8, 0, 50);
    result.maxMarkdownPct = limitOf(limits, "maxMarkdownPct", 40, 0, 90);
    result.minCertainty = limitOf(limits, "minCertainty", 90, 50, 100);
    // Not clamped; only kept within what an amount of centavos can hold.
    result.weeklyOrderBudget =
        wholeNumber(limits, "weeklyOrderBudget", -9'000'000'000'000'000'000, 9'000'000'000'000'000'000);
    result.clearanceBelowCost = !accessFlagOff(limits, "clearanceBelowCost");
    return result;
}

Json SiPolicy::toJson() const
{
    Json levelMap = Json::object();
    // Holds the stored levels only, including those set by an approval switch; families on their
    // default are left out and get it again when read back.
    for (const auto &[family, level] : levels) {
        levelMap[std::string(familyName(family))] = std::string(levelName(level));
    }
    Json limits = Json::object();
    limits["maxPriceChangePct"] = maxPriceChangePct;
    limits["maxMarkdownPct"] = maxMarkdownPct;
    limits["minCertainty"] = minCertainty;
    // Left out when there is no budget, which `fromJson` reads back as none.
    if (weeklyOrderBudget) {
        limits["weeklyOrderBudget"] = *weeklyOrderBudget;
    }
    limits["clearanceBelowCost"] = clearanceBelowCost;
    Json result = Json::object();
    result["levels"] = std::move(levelMap);
    result["limits"] = std::move(limits);
    return result;
}

SiLevel SiPolicy::levelOf(SiFamily family) const
{
    for (const auto &[set, level] : levels) {
        if (set == family) {
            return level;
        }
    }
    // Families without a stored level: these three only notify, the other four prepare drafts.
    const bool quiet =
        family == SiFamily::operation || family == SiFamily::customers || family == SiFamily::assortment;
    return quiet ? SiLevel::notify : SiLevel::draft;
}

SiAccess SiAccess::fromJson(const Json &access)
{
    SiAccess result;
    if (access.is_null()) {
        return result;
    }
    if (!access.is_object()) {
        throw std::invalid_argument("the access map is not an object");
    }
    result.shareAnonymousData = !accessFlagOff(access, "shareAnonymousData");
    const Json &autoApprove = objectMember(access, "autoApprove");
    result.autoPromotions = accessFlagOn(autoApprove, "promotions");
    result.autoOrders = accessFlagOn(autoApprove, "orders");
    // Runs even without a `policy` member, so the approval switches still set levels and the
    // limits get their defaults.
    result.policy = SiPolicy::fromJson(objectMember(access, "policy"), autoApprove);
    return result;
}
