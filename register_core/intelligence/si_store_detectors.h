#pragma once

#include "intelligence/si_insight.h"

#include <cstdint>
#include <optional>
#include <vector>

// Pure rules over figures the intelligence store gathers from the register's history: each says
// nothing unless the evidence is clear, so that an owner never acts on a fluke. Money is integer
// centavos, units are real numbers, rounding is half away from zero and the days between two
// instants are whole days, truncated.

// One delivery line of one product from one supplier.
struct SiPurchase
{
    SiInstant at;
    double quantity = 0.0;
    std::int64_t unitCost = 0;
};

// Large lots came cheaper per unit than the small ones bought lately.
struct SiVolumeSaving
{
    std::int64_t bulkUnitCost = 0;
    double bulkQuantity = 0.0;
    std::int64_t smallUnitCost = 0;
    double smallQuantity = 0.0;
};

std::optional<SiVolumeSaving> volumeSaving(const std::vector<SiPurchase> &purchases, SiInstant now,
                                           std::optional<int> shelfLifeDays, double dailyRate);

struct SiBetterSupplier
{
    SiSupplierQuote better;
    // The supplier that delivered last.
    SiSupplierQuote current;
    // Per unit: current unit cost − better unit cost.
    std::int64_t saving = 0;
};

std::optional<SiBetterSupplier> betterSupplier(std::vector<SiSupplierQuote> quotes, SiInstant now);

// Stock counts that found fewer units than the sales explain.
struct SiShrink
{
    int negativeCounts = 0;
    double unitsLost = 0.0;
    // The units lost at cost.
    std::int64_t value = 0;
    // The units lost as a percentage of the units sold.
    int percentOfSold = 0;
};

std::optional<SiShrink> unexplainedShrink(std::int64_t unitCost, const std::vector<double> &adjustments,
                                          double unitsSold);

// What a promotion and a product of its department sold in the window before the promotion and while it
// ran, with the units of the other departments as the shop's traffic.
struct SiCannibalizationCounts
{
    // The related product's price − cost.
    std::int64_t relatedMargin = 0;
    // The promoted product's regular price − cost.
    std::int64_t promotedMargin = 0;
    // The promoted product's average margin per unit while the promotion ran.
    std::int64_t promotionMargin = 0;
    double relatedBefore = 0.0;
    double relatedDuring = 0.0;
    double promotedBefore = 0.0;
    double promotedDuring = 0.0;
    double trafficBefore = 0.0;
    double trafficDuring = 0.0;
};

std::optional<SiCannibalization> cannibalization(const SiCannibalizationCounts &counts);

// Two quiet consecutive hours; rates in tickets per hour per day.
struct SiSlowHours
{
    // The first hour of the pair.
    int hour = 0;
    double restRate = 0.0;
    double slowRate = 0.0;
};

// `counts`: tickets per hour of the day over 28 days, index 0 being 00:00 to 01:00.
std::optional<SiSlowHours> slowHours(const std::vector<std::int64_t> &counts);
