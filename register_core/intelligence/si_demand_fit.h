#pragma once

#include "intelligence/si_forecast.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// One day of a product's history as the fit reads it.
struct SiFitDay
{
    std::int64_t day = 0;
    int weekday = 0;
    int paydayClass = 0;
    // Units sold; a negative value is left out of the fit.
    double units = 0.0;
    // Sold out that day: demand was at least what sold, and the day says nothing of the spread.
    bool censored = false;
};

struct SiFit
{
    std::array<double, 7> weekday{};
    std::array<double, 4> payday{};
    double level = 0.0;
    double dispersion = 0.0;
    double levelVariance = 0.0;
};

// The shares of the payday classes in an average month: classes 0, 1 and 2 are two days each.
inline constexpr std::array<double, 4> paydayShares{2.0 / 30.44, 2.0 / 30.44, 2.0 / 30.44, 1.0 - 6.0 / 30.44};

// The weight of a day `age` days before the last one: it halves every two weeks.
double recencyWeight(std::int64_t age);

// The factors start from the store's profile and lean toward the days' own counts; `lastDay` is
// the newest day of the window. Censored days count for everything but the dispersion when
// `skipCensoredSpread` is set. Nothing without a usable day, or when a figure is not finite.
std::optional<SiFit> fitDemand(const std::vector<SiFitDay> &days, const SiStoreProfile &prior,
                               std::int64_t lastDay, double unitsPerTicket, bool skipCensoredSpread);

// The expected demand of a day given that it was at least the `observed` units that sold.
double expectedAbove(double mean, double dispersion, double unitsPerTicket, double observed);

// The store's weekday and payday factors from its tickets per day (days with tickets only, in day
// order), each factor pulled toward the prior as if it were two average days.
SiStoreProfile estimateStoreProfile(const std::vector<std::pair<std::int64_t, double>> &ticketDays,
                                    const SiStoreProfile &prior);
