/*
 * Runs the same additions through a PairWeights table and a std::map and expects them to agree.
 * After each batch the created keys must be those the map had not seen, in batch order; at the end
 * the weights must match when read singly and in bulk.
 */
#include "intelligence/pair_weights.h"

#include <gtest/gtest.h>
#include <map>

namespace {

std::uint64_t keyOf(std::uint32_t low, std::uint32_t high)
{
    // Widening comes before the shift, because shifting a 32-bit value by 32 is undefined.
    return (std::uint64_t{low} << 32U) | high;
}

} // namespace

TEST(PairWeights, keepsEveryPairApartAcrossGrowthWhateverIndexesItPacks)
{
    // Products whose indexes differ only in high bits, or only in one half of the key, land near one
    // another in a poorly spread table; thousands of them make it grow several times between calls.
    struct Row
    {
        const char *name;
        std::uint32_t lowStep;
        std::uint32_t highStep;
    };
    const Row rows[] = {
        {"lows 512 apart", 512, 1}, {"highs 512 apart", 1, 512}, {"both 4096 apart", 4096, 4096}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PairWeights table;
        std::map<std::uint64_t, double> expected;
        for (int round = 0; round < 3; ++round) {
            for (std::uint32_t low = 0; low < 60; ++low) {
                std::vector<std::uint64_t> keys;
                // Rounds take 40, 80 and 120 highs for each low, so a later batch mixes known keys
                // with new ones: for low 0, round 1 repeats highs 1 to 40 and creates 41 to 80.
                for (std::uint32_t high = low + 1;
                     high < low + 1 + 40 * (1 + static_cast<std::uint32_t>(round)); ++high) {
                    keys.push_back(keyOf(low * row.lowStep, high * row.highStep));
                }
                std::vector<std::uint64_t> created;
                // The weights 0.5, 1.5 and 2.5 and their sums, such as 4.5, are exact in binary,
                // which allows comparing doubles for equality below.
                const double weight = 0.5 + round;
                table.addToAll(keys, weight, created);
                std::vector<std::uint64_t> expectedCreated;
                for (const std::uint64_t key : keys) {
                    if (expected.find(key) == expected.end()) {
                        expectedCreated.push_back(key);
                    }
                    expected[key] += weight;
                }
                ASSERT_EQ(created, expectedCreated);
            }
        }
        std::vector<std::uint64_t> keys;
        for (const auto &[key, weight] : expected) {
            ASSERT_EQ(table.weightOf(key), weight) << key;
            keys.push_back(key);
        }
        // No row packs this pair, since 3 or 7 is not a multiple of its step; it must read as zero
        // without disturbing the others.
        keys.push_back(keyOf(7, 3));
        std::vector<double> weights;
        table.weightsOf(keys, weights);
        ASSERT_EQ(weights.size(), keys.size());
        for (std::size_t at = 0; at + 1 < keys.size(); ++at) {
            ASSERT_EQ(weights[at], expected[keys[at]]) << keys[at];
        }
        EXPECT_EQ(weights.back(), 0.0);
        EXPECT_EQ(table.weightOf(keyOf(7, 3)), 0.0);
    }
}
