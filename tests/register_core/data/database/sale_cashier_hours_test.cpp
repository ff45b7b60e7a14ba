/*
 * Drives the table of sale counts per hour and cashier through its triggers and its migration,
 * then reads it back in a fixed order. The first test stores one sale per case, compares the
 * counts with those expected, and removes the sale again. The second takes a single register
 * through edits, a rewritten summary, lost triggers and a lost table. Its steps build on one
 * another, so each expectation depends on the changes above it.
 */
#include "data/database/sale_cashier_hours.h"

#include "support/test_register_database.h"

#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

// hour, cashier, sales.
using HourRow = std::tuple<std::string, std::string, std::int64_t>;

class SaleCashierHours : public ::testing::Test
{
protected:
    void sale(const std::string &id, const std::string &at, const std::string &payload)
    {
        db.otherRegistersSale(id, at, payload);
    }
    std::vector<HourRow> hours()
    {
        // Rows whose count is zero are passed over, so the tests hold whether a count that runs
        // out leaves a row at 0 or no row at all.
        SQLite::Statement query(db.db(), "SELECT hour, cashier_id, sales FROM sale_cashier_hours"
                                         " WHERE sales <> 0 ORDER BY hour, cashier_id");
        std::vector<HourRow> rows;
        while (query.executeStep()) {
            rows.emplace_back(query.getColumn(0).getString(), query.getColumn(1).getString(),
                              query.getColumn(2).getInt64());
        }
        return rows;
    }

    TestRegisterDatabase db;
};

TEST_F(SaleCashierHours, countsOnlySalesWhoseStoredTimeNamesARealMomentInTheStoredForm)
{
    struct Case
    {
        const char *at;
        const char *payload;
        std::vector<HourRow> expected;
    };
    // The hour is the time cut after its hour digits, never rounded: 10:59:59.999250 still belongs
    // to hour 10. Three or six decimals are counted, none or four are not. 29 February counts in
    // 2024, a leap year, but not in 2026. A cashier id that is absent, empty or a number goes
    // under the empty cashier, while a payload that is a list gives no count.
    const Case cases[] = {
        {"2026-03-30T10:15:00.000Z", R"({"cashierId":"c1"})", {{"2026-03-30T10", "c1", 1}}},
        {"2026-03-30T10:59:59.999250Z", R"({"cashierId":"c1"})", {{"2026-03-30T10", "c1", 1}}},
        {"2026-03-30T00:00:00.000Z", R"({"lines":[]})", {{"2026-03-30T00", "", 1}}},
        {"2026-03-30T10:15:00.000Z", R"({"cashierId":""})", {{"2026-03-30T10", "", 1}}},
        {"2026-03-30T10:15:00.000Z", R"({"cashierId":7})", {{"2026-03-30T10", "", 1}}},
        {"2024-02-29T23:00:00.000Z", R"({"cashierId":"c1"})", {{"2024-02-29T23", "c1", 1}}},
        // Left to the sale summaries' reader.
        {"2026-03-30T10:15:00Z", R"({"cashierId":"c1"})", {}},
        {"2026-03-30T04:15:00.000-06:00", R"({"cashierId":"c1"})", {}},
        {"2026-03-30T10:15:00.000ZZ", R"({"cashierId":"c1"})", {}},
        {"2026-03-30T10:15:00.0000Z", R"({"cashierId":"c1"})", {}},
        {"2026-02-29T10:15:00.000Z", R"({"cashierId":"c1"})", {}},
        {"2026-03-30T24:00:00.000Z", R"({"cashierId":"c1"})", {}},
        {"2026-03-30T10:60:00.000Z", R"({"cashierId":"c1"})", {}},
        {"0000-03-30T10:15:00.000Z", R"({"cashierId":"c1"})", {}},
        {"mañana", R"({"cashierId":"c1"})", {}},
        {"2026-03-30T10:15:00.000Z", R"(["cashierId","c1"])", {}},
    };
    // The id "s1" serves every case, so the delete at the end of each turn must take the count
    // back before the next sale arrives.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.at) + " " + c.payload);
        sale("s1", c.at, c.payload);
        EXPECT_EQ(hours(), c.expected);
        db.db().exec("DELETE FROM si_history");
        EXPECT_EQ(hours(), std::vector<HourRow>{});
    }
}

TEST_F(SaleCashierHours, followsItsSalesAsTheyChangeAndIsFilledAgainWhenItsTriggersWent)
{
    // This register's own sale reaches the history too, and counts once.
    db.clock.set(Timestamp::parseIso(QStringLiteral("2026-03-30T09:30:00.000Z")));
    // The expected row for hour 09 comes from the clock, which therefore has to be set before
    // recording.
    db.record(EventType::saleRecorded, Json{{"cashierId", "c1"}, {"lines", Json::array()}, {"total", 100}});
    sale("a", "2026-03-30T10:15:00.000Z", R"({"cashierId":"c1"})");
    sale("b", "2026-03-30T10:45:00.000Z", R"({"cashierId":"c1"})");
    EXPECT_EQ(hours(), (std::vector<HourRow>{{"2026-03-30T09", "c1", 1}, {"2026-03-30T10", "c1", 2}}));

    // One edit changes only the cashier and the other only the time, so the count of 2 for c1 at
    // hour 10 splits into c2 at hour 10 and c1 at hour 11.
    db.db().exec(R"(UPDATE si_history SET payload = '{"cashierId":"c2"}' WHERE id = 'a')");
    db.db().exec("UPDATE si_history SET occurred_at = '2026-03-30T11:05:00.000Z' WHERE id = 'b'");
    EXPECT_EQ(hours(),
              (std::vector<HourRow>{
                  {"2026-03-30T09", "c1", 1}, {"2026-03-30T10", "c2", 1}, {"2026-03-30T11", "c1", 1}}));
    // A summary written again over the same sale counts once, with its new cashier.
    db.db().exec("INSERT OR REPLACE INTO sale_summaries (id, source, occurred_at, sort_time, total, cost,"
                 " cashier_name, cashier_id) SELECT id, source, occurred_at, sort_time, total, cost,"
                 " cashier_name, 'c3' FROM sale_summaries WHERE id = 'b' AND source = 'si_history'");
    db.db().exec("DELETE FROM si_history WHERE id = 'a'");
    const std::vector<HourRow> kept{{"2026-03-30T09", "c1", 1}, {"2026-03-30T11", "c3", 1}};
    EXPECT_EQ(hours(), kept);

    // Sale summaries made anew take these triggers with them: the next opening counts again.
    for (const char *change : {"in", "out", "changed", "replaced"}) {
        db.db().exec(std::string("DROP TRIGGER sale_cashier_hours_") + change);
    }
    // With the triggers gone and the table empty, the counts can come back only through the
    // migration call.
    db.db().exec("DELETE FROM sale_cashier_hours");
    migrateSaleCashierHours(db.db());
    EXPECT_EQ(hours(), kept);
    // And a register from before the counts fills them from its sales.
    db.db().exec("DROP TABLE sale_cashier_hours");
    migrateSaleCashierHours(db.db());
    EXPECT_EQ(hours(), kept);
    // A sale stored after the refill shows the triggers at work on top of it: c3 at hour 11 goes
    // from 1 to 2.
    sale("c", "2026-03-30T11:10:00.000Z", R"({"cashierId":"c3"})");
    EXPECT_EQ(hours(), (std::vector<HourRow>{{"2026-03-30T09", "c1", 1}, {"2026-03-30T11", "c3", 2}}));
}

} // namespace
