/*
 * Takes one day map through unordered inserts, lookups and erasure, where a step builds on the
 * days left by the steps before it.
 */
#include "intelligence/day_map.h"

#include <gtest/gtest.h>

TEST(DayMap, keepsDaysInOrderWhateverOrderTheyArrive)
{
    DayMap days;
    for (const std::int64_t day : {10, 12, 11, 12, 5, 20}) {
        days[day] += 1.0;
    }
    EXPECT_EQ(days, (DayMap{{5, 1.0}, {10, 1.0}, {11, 1.0}, {12, 2.0}, {20, 1.0}}));
    bool isNew = true;
    days.at(11, isNew) += 1.0;
    EXPECT_FALSE(isNew);
    days.at(-3, isNew);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(days.lowerBound(11)->first, 11);
    EXPECT_EQ(days.lowerBound(13)->first, 20);
    EXPECT_EQ(days.find(7), nullptr);
    EXPECT_EQ(*days.find(11), 2.0);

    // The bound itself stays: -3, 5 and 10 go, 11 is kept.
    days.eraseBefore(11);
    EXPECT_EQ(days, (DayMap{{11, 2.0}, {12, 2.0}, {20, 1.0}}));
    days.eraseBefore(100);
    EXPECT_TRUE(days.empty());
}
