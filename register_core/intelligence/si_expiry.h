#pragma once

#include "intelligence/si_time.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SiKnowledge;
struct SiProduct;
struct SiDemandForecast;

// Units of the stock that expires first expected to expire unsold, what they cost and how soon
// they expire.
struct SiExpiryRisk
{
    std::string productId;
    // Two decimals, never more than the stock that expires first.
    double units = 0.0;
    // The unrounded units × cost, in centavos.
    std::int64_t value = 0;
    // Days until the earliest portion expires, one decimal; below zero only for stock that its receipt
    // dates past its shelf life (an expired lot is no stock that sells).
    double daysLeft = 0.0;
    // "high" when every unit is placed by a dated lot or a recent receipt, else "low".
    std::string source = "high";
    // The chance that the stock expiring first is not all sold by then (six decimals); only with a
    // forecast.
    std::optional<double> probability;
    // When the stock expiring first is a dated lot: the moment it expires.
    std::optional<SiInstant> expires = std::nullopt;
    // All the units that expire first, sold or not.
    double expiring = 0.0;
    // Whole local days from today to the date of `expires`, as the stock screens count a lot's days.
    std::optional<std::int64_t> calendarDays = std::nullopt;
};

// Part of the stock that expires together.
struct SiPortion
{
    double units = 0.0;
    double daysLeft = 0.0;
    // A dated lot's own expiry; none for stock aged by its receipt.
    std::optional<SiInstant> expires = std::nullopt;
};

struct SiPortions
{
    // Soonest first.
    std::vector<SiPortion> portions;
    std::string source = "high";
};

// One recorded prediction against what really went to waste.
struct ExpirySample
{
    std::string category;
    double predicted = 0.0;
    double wasted = 0.0;
};

// Scales the expiry warnings of each category by how much of the predicted waste really was thrown
// away: a shop that sells its bread better than forecast gets smaller warnings. Immutable.
class ExpiryCalibrator final
{
public:
    ExpiryCalibrator() = default;

    static ExpiryCalibrator fromSamples(const std::vector<ExpirySample> &samples);

    double factorFor(std::string_view categoryKey) const;
    double overall() const { return _overall; }
    const std::map<std::string, double, std::less<>> &byCategory() const { return _byCategory; }

private:
    double _overall = 1.0;
    std::map<std::string, double, std::less<>> _byCategory;
};

// The product's sellable stock split by expiry, first-expired-first-out: dated lots not yet expired,
// then the newest receipts aged by the category's shelf life, then any rest at half a shelf life.
// Nothing without stock that sells, or without both a shelf life and dated lots.
std::optional<SiPortions> expiryPortions(const SiProduct &product, const SiKnowledge &knowledge,
                                         SiInstant now);

// The risk when no forecast exists: the stock expiring first sells at a plain daily rate.
std::optional<SiExpiryRisk> expiryRiskAtRate(const SiProduct &product, const SiPortions &portions,
                                             double dailyRate);

// The risk as the expected unsold part of the stock expiring first, by its date. Later portions are
// left to their own turn: their leftovers do not expire on the first date.
std::optional<SiExpiryRisk> expiryRiskFromForecast(const SiProduct &product, const SiPortions &portions,
                                                   const SiDemandForecast &forecast);

// The raw risk scaled by the category's calibration factor.
std::optional<SiExpiryRisk> calibratedExpiryRisk(SiExpiryRisk raw, const SiProduct &product, double factor);
