/*
 * Checks the stored sums per quarter hour and cashier against the same sums made in plain C++ from
 * the sale summaries. Sales go in as this register's own events or as other registers' history
 * rows, and are then rewritten, moved or deleted with raw SQL. After each change the whole table
 * must equal the whole map computed afresh. Some literal figures are checked too, so the two sides
 * are not only compared with each other.
 */
#include "data/panorama/panorama_quarter_sums.h"

#include "data/database/summary_catch_up.h"
#include "data/sql_values.h"
#include "domain/base/json.h"
#include "support/test_register_database.h"

#include <QRegularExpression>

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <tuple>

namespace {

// quarter, named, cashier → total, cost, tickets, first sale's time and id, last time
using QuarterSums = std::map<std::tuple<std::string, int, std::string>,
                             std::tuple<qint64, qint64, int, std::string, std::string>>;

class PanoramaQuarterSums : public ::testing::Test
{
protected:
    void otherRegister(const std::string &id, const std::string &when, const Json &payload)
    {
        registerDb.otherRegistersSale(id, when, dumpJson(payload));
    }

    QString ownSale(const char *when, const Json &payload)
    {
        // The clock is set first because the event takes its time from it, not from the payload; a
        // test can therefore record sales out of time order.
        registerDb.clock.set(Timestamp::parseIso(QString::fromLatin1(when)));
        return registerDb.record(EventType::saleRecorded, payload).id();
    }

    // The SQL is expected to hold one placeholder, the id; other values have to be written into
    // the text itself.
    void run(const std::string &sql, const QString &id)
    {
        SQLite::Statement statement(registerDb.db(), sql);
        statement.bind(1, id.toStdString());
        statement.exec();
    }

    // Reads every row, so one left behind for a group without sales shows up as a difference from
    // fresh.
    QuarterSums kept()
    {
        SQLite::Statement rows(registerDb.db(), "SELECT quarter, named, cashier, total, cost, tickets, "
                                                "first_key, last FROM panorama_quarter_sums");
        QuarterSums sums;
        while (rows.executeStep()) {
            sums[{rows.getColumn(0).getString(), rows.getColumn(1).getInt(), rows.getColumn(2).getString()}] =
                {rows.getColumn(3).getInt64(), rows.getColumn(4).getInt64(), rows.getColumn(5).getInt(),
                 rows.getColumn(6).getString(), rows.getColumn(7).getString()};
        }
        return sums;
    }

    // The same sums made here from every summary row: times in the forms the register writes only
    // (with microseconds or without), a sale in both tables once; the first sale is the earliest by
    // time, then by id.
    QuarterSums fresh()
    {
        // Three or six fraction digits and a final Z pass: .000Z and .000123Z do, .0001Z and a
        // time ending in -06:00 do not.
        static const QRegularExpression written(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:[0-5]\\d:[0-5]\\d\\.\\d{3}(\\d{3})?Z$"));
        SQLite::Statement rows(registerDb.db(), "SELECT id, source, occurred_at, sort_time, total, cost, "
                                                "cashier_name FROM sale_summaries");
        // Filled while all the rows are read, since a history copy may come before the event that
        // overrides it; the summing needs a second pass.
        std::set<std::pair<std::string, std::string>> ownEvents;
        struct Row
        {
            std::string id, source, time, sortTime;
            qint64 total, cost;
            std::optional<std::string> cashier;
        };
        std::vector<Row> all;
        while (rows.executeStep()) {
            all.push_back(
                {rows.getColumn(0).getString(), rows.getColumn(1).getString(), rows.getColumn(2).getString(),
                 rows.getColumn(3).getString(), rows.getColumn(4).getInt64(), rows.getColumn(5).getInt64(),
                 rows.getColumn(6).isNull() ? std::nullopt : std::optional(rows.getColumn(6).getString())});
            if (all.back().source == "events") {
                ownEvents.insert({all.back().id, all.back().sortTime});
            }
        }
        QuarterSums sums;
        for (const Row &row : all) {
            // A copy is recognised by id and time together, so a history row whose time differs
            // from its event's is summed as a sale of its own.
            if (!written.match(QString::fromStdString(row.time)).hasMatch()
                || (row.source == "si_history" && ownEvents.contains({row.id, row.sortTime}))) {
                continue;
            }
            // The minutes stand at offset 14: 10:14:59.999 gives 14 / 15 = 0 and 10:15:00.000
            // gives 1, so the keys end in 10:0 and 10:1.
            const int quarter = std::stoi(row.time.substr(14, 2)) / 15;
            // The flag keeps sales without a cashier apart from those of a cashier with an empty
            // name. A new key starts from zeros and empty strings.
            auto &[total, cost, tickets, firstKey, last] =
                sums[{row.time.substr(0, 14) + std::to_string(quarter), row.cashier ? 1 : 0,
                      row.cashier.value_or("")}];
            total += row.total;
            cost += row.cost;
            tickets += 1;
            const std::string key = row.sortTime + ' ' + row.id;
            // Compares the instants, then the ids on a tie. The sort time carries no Z, so one is
            // added to have it parsed as UTC.
            const auto earlier = [](const std::string &a, const std::string &b) {
                const auto timeOf = [](const std::string &sortKey) {
                    return Timestamp::parseIso(
                        QString::fromStdString(sortKey.substr(0, sortKey.find(' ')) + 'Z'));
                };
                return std::pair(timeOf(a), a.substr(a.find(' ')))
                       < std::pair(timeOf(b), b.substr(b.find(' ')));
            };
            // An empty firstKey means the group has no sale yet. It must be tested before calling
            // earlier, whose substr would throw on a key without a space.
            firstKey = firstKey.empty() || earlier(key, firstKey) ? key : firstKey;
            // Text order is time order because the Z is missing: 00.000 is a prefix of 00.000123
            // and sorts before it, whereas a Z would sort after the digits.
            last = std::max(last, row.sortTime);
        }
        return sums;
    }

    TestRegisterDatabase registerDb;
};

// Two units at a quarter of the total cost half of it: a sale of 100 costs 2 × 25 = 50. A null
// cashier leaves the name out of the payload.
Json sale(qint64 total, const char *cashier)
{
    Json payload{
        {"total", total},
        {"lines", Json::array({Json{{"productId", "x"}, {"quantity", 2}, {"unitCost", total / 4}}})}};
    if (cashier != nullptr) {
        payload["cashierName"] = cashier;
    }
    return payload;
}

} // namespace

// Whatever reaches the sales tables, the kept sums are those made afresh from the summary; and a
// database whose sums are made anew finds the sales already stored.
TEST_F(PanoramaQuarterSums, followEveryChangeOfTheSalesAndFillFromThoseStored)
{
    // The totals double from sale to sale, so a sum shows which sales went into it. The first two
    // lie a millisecond apart, on either side of a quarter hour.
    const QString first = ownSale("2026-03-10T10:14:59.999Z", sale(100, "Ana"));
    const QString second = ownSale("2026-03-10T10:15:00.000Z", sale(200, "Ana"));
    const QString third = ownSale("2026-03-10T10:20:00.000Z", sale(400, nullptr));
    otherRegister("B1", "2026-03-10T10:16:00.000Z", sale(800, "Luis"));
    otherRegister("B2", "2026-03-10T10:17:00.000Z", sale(1600, "Ana"));

    struct Step
    {
        const char *name;
        std::function<void()> change;
    };
    // The steps share one database and each starts from what the earlier ones left, so reordering
    // them can change the figures checked after the loop.
    const Step steps[] = {
        {"as recorded", [] {}},
        {"a payload rewritten",
         [&] {
             // The cashier changes along with the total, so the sale has to leave Ana's group and
             // open one for Eva.
             run("UPDATE events SET payload = '" + dumpJson(sale(3200, "Eva"))
                     + "' "
                       "WHERE id = ?",
                 second);
         }},
        {"this register's event purged: its copy in the history counts",
         [&] { run("DELETE FROM events WHERE id = ?", first); }},
        {"a sale moved to another quarter hour",
         [&] { run("UPDATE si_history SET occurred_at = '2026-03-10T11:02:00.000Z' WHERE id = ?", third); }},
        {"a copy in the history before its own event, which counts instead",
         [&] {
             // The two E1 rows share id and time but not total, so Ana's sum shows which one
             // counted: 25600, not 12800.
             otherRegister("E1", "2026-03-10T10:19:00.000Z", sale(12800, "Ana"));
             SQLite::Statement own(registerDb.db(),
                                   "INSERT INTO events (id, type, organization_id, branch_id, register_id, "
                                   "user_id, sequence, occurred_at, payload) VALUES ('E1', 'sale.recorded', "
                                   "'org', 'branch', 'register', 'user', 99, '2026-03-10T10:19:00.000Z', ?)");
             own.bind(1, dumpJson(sale(25600, "Ana")));
             own.exec();
             catchUpSummaries(registerDb.db());
         }},
        {"a time in another form, then its sale gone",
         [&] {
             // B1 is Luis's one sale, so his row must vanish rather than stay with zero tickets:
             // fresh has no entry for a group without sales.
             otherRegister("F1", "2026-03-10T10:18:00-06:00", sale(6400, "Ana"));
             run("DELETE FROM si_history WHERE id = ?", QStringLiteral("B1"));
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(kept(), fresh());
    }
    EXPECT_EQ(std::get<2>(kept().at({"2026-03-10T10:0", 1, "Ana"})), 1)
        << "the purged event's copy in the history counts";
    EXPECT_EQ(std::get<0>(kept().at({"2026-03-10T10:1", 1, "Ana"})), 1600 + 25600)
        << "B2 and E1's own event: the rewritten sale is Eva's, and a time in another form is not summed";

    const QuarterSums before = kept();
    registerDb.db().exec("DROP TABLE panorama_quarter_sums");
    registerDb.db().exec("DROP INDEX panorama_other_time_forms");
    // SQLite drops a trigger with the table it is attached to, not with one it merely writes to,
    // so these outlive the DROP TABLE and are removed by name.
    for (const char *trigger : {"in", "in_after_copy", "changed", "out"}) {
        registerDb.db().exec(std::string("DROP TRIGGER panorama_quarter_sums_") + trigger);
    }
    migratePanoramaQuarterSums(registerDb.db());
    EXPECT_EQ(kept(), before);
}

// The register writes a time with its microseconds whenever they are not zero, as it does for nearly
// every sale: those sales are summed with the others of their quarter hour, and the first of a
// cashier's sales is the earliest whatever the form of the others' times.
TEST_F(PanoramaQuarterSums, sumTheTimesTheRegisterWritesWithOrWithoutMicroseconds)
{
    // Ana's first key has to move twice: from .000123 to the .000 sale recorded after it, then to
    // 00, which has the same moment and a lower id.
    ownSale("2026-03-10T10:15:00.000123Z", sale(100, "Ana"));
    ownSale("2026-03-10T10:15:00.000Z", sale(200, "Ana"));
    otherRegister("00", "2026-03-10T10:15:00.000Z", sale(400, "Ana"));
    // The last microsecond of the quarter hour: 29 / 15 is still 1.
    otherRegister("B1", "2026-03-10T10:29:59.999999Z", sale(800, "Ana"));
    ownSale("2026-03-10T10:16:00.000500Z", sale(1600, nullptr));
    otherRegister("F1", "2026-03-10T10:18:00.0001Z", sale(3200, "Ana"));

    const QuarterSums sums = kept();
    EXPECT_EQ(sums, fresh());
    const auto &[total, cost, tickets, firstKey, last] = sums.at({"2026-03-10T10:1", 1, "Ana"});
    EXPECT_EQ(total, 100 + 200 + 400 + 800)
        << "a time with four fraction digits is not one the register writes";
    EXPECT_EQ(tickets, 4);
    EXPECT_EQ(firstKey, "2026-03-10T10:15:00.000 00") << "the own sale of the same moment has a later id";
    EXPECT_EQ(last, "2026-03-10T10:29:59.999999");
    EXPECT_EQ(std::get<2>(sums.at({"2026-03-10T10:1", 0, ""})), 1);
}
