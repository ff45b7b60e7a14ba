/*
 * Translates insight kinds to their stored names and families and back through one table, and
 * writes and reads the text form of a price test. Lookups by kind index the table directly, while
 * the lookup by name scans it. SiPriceTest::parse accepts what reference() writes for values above
 * zero, so the two must change together.
 */
#include "intelligence/si_insight.h"

#include <array>
#include <charconv>

namespace {

struct KindRow
{
    InsightKind kind;
    std::string_view name;
    SiFamily family;
};

// One row per kind: its stored name and its family.
constexpr std::array insightKindRows{
    KindRow{InsightKind::belowCost, "belowCost", SiFamily::price},
    KindRow{InsightKind::costIncrease, "costIncrease", SiFamily::price},
    KindRow{InsightKind::zonePrice, "zonePrice", SiFamily::price},
    KindRow{InsightKind::priceTest, "priceTest", SiFamily::price},
    KindRow{InsightKind::priceTestResult, "priceTestResult", SiFamily::price},
    KindRow{InsightKind::expiry, "expiry", SiFamily::promotion},
    KindRow{InsightKind::bundle, "bundle", SiFamily::promotion},
    KindRow{InsightKind::slowStock, "slowStock", SiFamily::promotion},
    KindRow{InsightKind::slowHours, "slowHours", SiFamily::promotion},
    KindRow{InsightKind::cannibalization, "cannibalization", SiFamily::promotion},
    KindRow{InsightKind::networkBundle, "networkBundle", SiFamily::promotion},
    KindRow{InsightKind::reorder, "reorder", SiFamily::order},
    KindRow{InsightKind::stockout, "stockout", SiFamily::order},
    KindRow{InsightKind::calendar, "calendar", SiFamily::order},
    KindRow{InsightKind::weatherDemand, "weatherDemand", SiFamily::order},
    KindRow{InsightKind::betterSupplier, "betterSupplier", SiFamily::order},
    KindRow{InsightKind::volumeSaving, "volumeSaving", SiFamily::order},
    KindRow{InsightKind::starterStock, "starterStock", SiFamily::order},
    KindRow{InsightKind::overstock, "overstock", SiFamily::inventory},
    KindRow{InsightKind::deadStock, "deadStock", SiFamily::inventory},
    KindRow{InsightKind::phantomStock, "phantomStock", SiFamily::inventory},
    KindRow{InsightKind::demandSpike, "demandSpike", SiFamily::inventory},
    KindRow{InsightKind::unexplainedShrink, "unexplainedShrink", SiFamily::inventory},
    KindRow{InsightKind::discontinue, "discontinue", SiFamily::assortment},
    KindRow{InsightKind::missingProduct, "missingProduct", SiFamily::assortment},
    KindRow{InsightKind::voidAnomaly, "voidAnomaly", SiFamily::operation},
    KindRow{InsightKind::cashShortage, "cashShortage", SiFamily::operation},
    KindRow{InsightKind::peakHour, "peakHour", SiFamily::operation},
    KindRow{InsightKind::creditRisk, "creditRisk", SiFamily::customers},
    KindRow{InsightKind::lapsedCustomer, "lapsedCustomer", SiFamily::customers},
};

// Has no bounds check and relies on row order. A new kind needs its row at the same position as in
// the enumeration; the assertion below compares the number of rows with the last kind, not their
// order.
const KindRow &rowOf(InsightKind kind)
{
    return insightKindRows[static_cast<std::size_t>(kind)];
}

} // namespace

// The rows follow the enumeration's order, so a kind indexes its own row.
static_assert(insightKindRows.size() == static_cast<std::size_t>(InsightKind::lapsedCustomer) + 1);

SiFamily familyOf(InsightKind kind)
{
    return rowOf(kind).family;
}

// The view points at a string literal, so it stays valid for the whole run.
std::string_view nameOf(InsightKind kind)
{
    return rowOf(kind).name;
}

// The match is exact, including case; an unknown name gives nothing, so the caller must handle
// that.
std::optional<InsightKind> insightKindFromName(std::string_view name)
{
    for (const auto &row : insightKindRows) {
        if (row.name == name) {
            return row.kind;
        }
    }
    return std::nullopt;
}

const std::vector<InsightKind> &allInsightKinds()
{
    // Built on the first call and kept for the whole run, so callers may hold on to the reference.
    static const std::vector<InsightKind> kinds = [] {
        std::vector<InsightKind> all;
        all.reserve(insightKindRows.size());
        for (const auto &row : insightKindRows) {
            all.push_back(row.kind);
        }
        return all;
    }();
    return kinds;
}

// A base of 1500 and a test of 1650 centavos over 14 days give "pricetest:1500:1650:14".
std::string SiPriceTest::reference() const
{
    return "pricetest:" + std::to_string(base) + ":" + std::to_string(test) + ":" + std::to_string(days);
}

std::optional<SiPriceTest> SiPriceTest::parse(std::optional<std::string_view> text)
{
    // An absent text becomes an empty one, which then fails the prefix check like any other
    // foreign reference.
    std::string_view rest = text.value_or(std::string_view());
    constexpr std::string_view prefix = "pricetest:";
    if (!rest.starts_with(prefix)) {
        return std::nullopt;
    }
    rest.remove_prefix(prefix.size());
    std::array<std::int64_t, 3> numbers{};
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        const std::size_t colon = rest.find(':');
        const bool last = index + 1 == numbers.size();
        // The first two numbers must be followed by a colon and the third must not. So "1500:1650"
        // fails at the second number for want of a colon, and "1500:1650:14:3" fails at the third
        // for having one.
        if (last != (colon == std::string_view::npos)) {
            return std::nullopt;
        }
        // For the last number `colon` is npos, and substr then takes all that is left.
        const std::string_view part = rest.substr(0, colon);
        const char *const end = part.data() + part.size();
        const auto [stop, error] = std::from_chars(part.data(), end, numbers[index]);
        // from_chars stops at the first character it cannot use, so comparing `stop` with `end`
        // rejects "14d". It skips no leading spaces, and a number too large for 64 bits comes back
        // as an error.
        if (part.empty() || error != std::errc() || stop != end || numbers[index] <= 0) {
            return std::nullopt;
        }
        // Drops the number together with its colon, so the next round starts on a digit.
        rest.remove_prefix(last ? rest.size() : colon + 1);
    }
    // The order is base, test, days, as reference() writes them.
    return SiPriceTest{numbers[0], numbers[1], numbers[2]};
}
