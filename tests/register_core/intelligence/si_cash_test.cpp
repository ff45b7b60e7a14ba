/*
 * Checks the cash arithmetic, in cents: which amounts a customer is likely to hand over for a
 * total, how change is split into bills and coins, and into which size class an amount falls. The
 * first two work on a list of denominations that the caller supplies, here the peso list.
 */
#include "intelligence/si_cash.h"

#include "intelligence/si_knowledge.h"

#include <gtest/gtest.h>

namespace {

const std::vector<std::int64_t> &mxnCents()
{
    return siKnowledge().denominations.at("MXN");
}

} // namespace

TEST(SiCash, offersTheTotalAndWhatBillsRoundItUpTo)
{
    using Amounts = std::vector<std::int64_t>;
    struct Row
    {
        std::int64_t total;
        Amounts expected;
    };
    // After the total itself come its next multiples of the bills, ascending and without repeats.
    // For 45600 those are 46000, 50000, 60000 (three of 20000) and 100000. A total of zero or less
    // offers nothing.
    const Row rows[] = {
        {0, {}},
        {-5, {}},
        {1, {1, 50, 100, 200, 500, 1000, 2000, 5000}},
        {1999, {1999, 2000, 5000, 10000, 20000, 50000}},
        {2000, {2000, 5000, 10000, 20000, 50000}},
        {2001, {2001, 3000, 4000, 5000, 10000, 20000, 50000}},
        {13750, {13750, 14000, 15000, 20000, 50000}},
        {45600, {45600, 46000, 50000, 60000, 100000}},
        {100000, {100000}},
        {250000, {250000, 260000, 300000}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.total);
        EXPECT_EQ(cashOptions(row.total, mxnCents(), 8), row.expected);
    }
    // The limit counts the exact total as one of the options.
    EXPECT_EQ(cashOptions(13750, mxnCents(), 2), (Amounts{13750, 14000}));
}

TEST(SiCash, breaksChangeIntoTheFewestPiecesLargestFirst)
{
    using Pieces = std::vector<std::pair<std::int64_t, std::int64_t>>;
    struct Row
    {
        std::int64_t change;
        Pieces expected;
    };
    // What is left below the smallest coin becomes one piece of its own, so 30 is returned as a
    // single 30 and the pieces still add up to the change.
    const Row rows[] = {
        {3750, {{2000, 1}, {1000, 1}, {500, 1}, {200, 1}, {50, 1}}},
        {30, {{30, 1}}},
        {40000, {{20000, 2}}},
        {0, {}},
        {-100, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.change);
        EXPECT_EQ(changeBreakdown(row.change, mxnCents()), row.expected);
    }
    // Any order of denominations gives the same pieces.
    EXPECT_EQ(changeBreakdown(3750, {50, 2000, 500, 1000, 200}),
              (Pieces{{2000, 1}, {1000, 1}, {500, 1}, {200, 1}, {50, 1}}));
}

TEST(SiCash, placesAmountsAmongFiftyToAThousandPesos)
{
    // An amount equal to a bound belongs to the class above it: 4999 is in 0 and 5000 in 1. The
    // last class has no upper end.
    const std::pair<std::int64_t, int> rows[] = {{0, 0},     {4999, 0},  {5000, 1},   {9999, 1},   {10000, 2},
                                                 {49999, 3}, {99999, 4}, {100000, 5}, {5000000, 5}};
    for (const auto &[amount, bucket] : rows) {
        SCOPED_TRACE(amount);
        EXPECT_EQ(amountBucket(amount), bucket);
    }
}
