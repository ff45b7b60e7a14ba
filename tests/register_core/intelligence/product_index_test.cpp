/*
 * Fills a hash index with 5000 ids and looks each of them up again. The index receives hashes and
 * a callback that reads the id at a position, while the ids themselves stay in the caller's
 * vector, so an id is pushed there before its hash is added.
 */
#include "intelligence/product_index.h"

#include <gtest/gtest.h>
#include <string>

TEST(ProductIndex, findsEveryIdItIndexedAcrossGrowthAndNoOther)
{
    // Ids as the register makes them, differing only in their last characters, and short ones.
    std::vector<std::string> ids;
    const auto idOf = [&ids](std::uint32_t index) -> std::string_view { return ids[index]; };
    ProductIndex index;
    EXPECT_EQ(
        index.find("01JQ8Z3K5V7B9N2M4P6R000000", ProductIndex::hashOf("01JQ8Z3K5V7B9N2M4P6R000000"), idOf),
        std::nullopt);
    for (int number = 0; number < 5000; ++number) {
        // Even numbers give long ids ending at 104998 and odd ones short ids up to 4999, so the
        // absent 105000 and 5000 lie just past what was indexed.
        ids.push_back(number % 2 == 0 ? "01JQ8Z3K5V7B9N2M4P6R" + std::to_string(100000 + number)
                                      : std::to_string(number));
        index.add(ProductIndex::hashOf(ids.back()), idOf);
        ASSERT_EQ(index.size(), ids.size());
    }
    for (std::uint32_t at = 0; at < ids.size(); ++at) {
        ASSERT_EQ(index.find(ids[at], ProductIndex::hashOf(ids[at]), idOf), at) << ids[at];
    }
    for (const std::string absent :
         {"", "01JQ8Z3K5V7B9N2M4P6R", "01JQ8Z3K5V7B9N2M4P6R105000", "5000", "-1"}) {
        EXPECT_EQ(index.find(absent, ProductIndex::hashOf(absent), idOf), std::nullopt) << absent;
    }
}
