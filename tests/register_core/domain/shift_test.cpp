/*
 * Checks when an open shift is due for its cut: more than 18 hours from its opening, or at once if
 * it was recovered, but never once it is closed.
 */
#include "domain/cash/shift.h"

#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "domain/cash/drawer_count.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 second = 1'000'000;
// An hour is 3,600,000,000 microseconds, beyond a 32-bit int, so the arithmetic has to stay in
// qint64.
constexpr qint64 hour = 3600 * second;
const Timestamp opened = Timestamp::fromMicros(1'741'370'645'000'000);

} // namespace

TEST(Shift, needsCutAfterMoreThanEighteenHours)
{
    struct Row
    {
        const char *name;
        qint64 elapsed;
        bool recovered;
        bool closed;
        bool expected;
    };
    // The limit is strict, so exactly 18 h is not yet due. Time counts in both directions: an
    // opening 19 h in the future is due, while one hour ahead is tolerated as clock drift. Closing
    // outranks recovery.
    const Row rows[] = {{"just opened", 0, false, false, false},
                        {"exactly 18 h", 18 * hour, false, false, false},
                        {"one microsecond more", 18 * hour + 1, false, false, true},
                        {"one second more", 18 * hour + second, false, false, true},
                        {"recovered at once", 0, true, false, true},
                        {"closed never", 40 * hour, false, true, false},
                        {"closed and recovered never", 40 * hour, true, true, false},
                        {"opened under a clock 19 h ahead", -19 * hour, false, false, true},
                        {"opened under a clock slightly ahead", -1 * hour, false, false, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Shift shift;
        shift.id = QStringLiteral("shift-1");
        shift.openedAt = opened;
        shift.recovered = row.recovered;
        if (row.closed) {
            shift.closedAt = opened.plusMicros(hour);
        }
        EXPECT_EQ(shift.needsCut(opened.plusMicros(row.elapsed)), row.expected);
    }
}
