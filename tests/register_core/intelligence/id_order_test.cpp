/*
 * Feeds 3000 ids to an IdOrder in rising, falling and shuffled order, then sorts the indexes by
 * label and expects the ids to come out strictly rising. Ids reach the order only through a lookup
 * by index, so each add stands for the next index of the list.
 */
#include "intelligence/id_order.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>

TEST(IdOrder, numbersSortAsTheIdsWhateverOrderTheyArriveIn)
{
    // Ids arriving in rising order (as time-ordered ids do) run out of free numbers above the last
    // every few dozen products, falling ones below the first; shuffled ones split the gaps unevenly.
    struct Row
    {
        const char *name;
        bool rising;
        bool shuffled;
    };
    const Row rows[] = {{"rising", true, false}, {"falling", false, false}, {"shuffled", true, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> ids;
        for (int number = 0; number < 3000; ++number) {
            // Starting at 100000 keeps every number at six digits, so text order equals numeric
            // order; unpadded, "10" would sort before "9".
            ids.push_back("01JQ8Z3K5V7B9N2M4P6R" + std::to_string(100000 + number));
        }
        if (!row.rising) {
            std::reverse(ids.begin(), ids.end());
        }
        if (row.shuffled) {
            // The fixed seed repeats the engine's numbers on each run.
            std::shuffle(ids.begin(), ids.end(), std::mt19937{20260302});
        }
        IdOrder order;
        const auto idOf = [&ids](std::uint32_t index) -> std::string_view { return ids[index]; };
        for (std::size_t added = 0; added < ids.size(); ++added) {
            order.add(idOf);
        }
        std::vector<std::uint32_t> byLabel(ids.size());
        for (std::uint32_t index = 0; index < byLabel.size(); ++index) {
            byLabel[index] = index;
        }
        std::sort(byLabel.begin(), byLabel.end(), [&](std::uint32_t left, std::uint32_t right) {
            return order.labelOf(left) < order.labelOf(right);
        });
        for (std::size_t at = 0; at + 1 < byLabel.size(); ++at) {
            ASSERT_LT(ids[byLabel[at]], ids[byLabel[at + 1]]) << at;
            // Strictly less also rejects two ids sharing one label, which the sort alone would let
            // through.
            ASSERT_LT(order.labelOf(byLabel[at]), order.labelOf(byLabel[at + 1])) << at;
        }
    }
}
