/*
 * Estimates how tickets vary by weekday and payday class from daily totals, starting from a prior
 * profile. Each round fits the weekday factors with the payday ones held fixed, then the payday
 * factors against the new weekday ones, so neither absorbs the other's effect.
 */
#include "intelligence/si_calendar.h"
#include "intelligence/si_demand_fit.h"

SiStoreProfile estimateStoreProfile(const std::vector<std::pair<std::int64_t, double>> &ticketDays,
                                    const SiStoreProfile &prior)
{
    struct TicketDay
    {
        std::size_t weekday;
        std::size_t paydayClass;
        double tickets;
    };
    std::vector<TicketDay> days;
    days.reserve(ticketDays.size());
    double total = 0.0;
    for (const auto &[day, tickets] : ticketDays) {
        days.push_back({static_cast<std::size_t>(weekdayOfDay(day)),
                        static_cast<std::size_t>(paydayClassOfDay(day)), tickets});
        total += tickets;
    }
    SiStoreProfile profile = prior;
    auto &weekday = profile.weekdayFactors;
    auto &payday = profile.paydayFactors;
    for (int round = 0; round < 2; ++round) {
        double expected = 0.0;
        for (const TicketDay &day : days) {
            expected += weekday[day.weekday] * payday[day.paydayClass];
        }
        // The tickets of a day whose factors are both 1, under the current estimate.
        const double level = total / expected;
        // The prior weighs as much as two such days, so a few records cannot swing a factor far.
        const double strength = 2.0 * level;
        std::array<double, 7> weekdaySold{};
        std::array<double, 7> weekdayExpected{};
        for (const TicketDay &day : days) {
            weekdaySold[day.weekday] += day.tickets;
            weekdayExpected[day.weekday] += level * payday[day.paydayClass];
        }
        double weekdaySum = 0.0;
        for (std::size_t w = 0; w < 7; ++w) {
            // At level 100, four days with 480 tickets against 400 expected and a prior of 1 give
            // 680 / 600, about 1.13. A weekday with no records gets its prior factor back.
            weekday[w] =
                (weekdaySold[w] + prior.weekdayFactors[w] * strength) / (weekdayExpected[w] + strength);
            weekdaySum += weekday[w];
        }
        if (weekdaySum / 7.0 > 0.0) {
            for (double &factor : weekday) {
                // Brings the average weekday factor to 1, leaving the overall volume to `level`.
                factor /= weekdaySum / 7.0;
            }
        }
        std::array<double, 4> classSold{};
        std::array<double, 4> classExpected{};
        for (const TicketDay &day : days) {
            classSold[day.paydayClass] += day.tickets;
            classExpected[day.paydayClass] += level * weekday[day.weekday];
        }
        double classSum = 0.0;
        for (std::size_t c = 0; c < 4; ++c) {
            payday[c] = (classSold[c] + prior.paydayFactors[c] * strength) / (classExpected[c] + strength);
            // Classes are weighted by their share of days, so the factors average 1 over those
            // shares.
            classSum += payday[c] * paydayShares[c];
        }
        if (classSum > 0.0) {
            for (double &factor : payday) {
                factor /= classSum;
            }
        }
    }
    return profile;
}
