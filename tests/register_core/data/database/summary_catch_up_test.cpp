#include "data/database/summary_catch_up.h"

#include "data/database/app_database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t alwaysInBulk = 1;
constexpr std::int64_t neverInBulk = std::numeric_limits<std::int64_t>::max();

struct LoggedEvent
{
    const char *id;
    const char *type;
    const char *occurredAt;
    const char *payload;
};

// Sales whose tenths only add up the same in the order they were sold, lines without products or
// figures, payloads SQLite cannot read or reads with an escape, times out of the stored form,
// voids, cuts and deliveries with and without lines or supplier, and a kind the history leaves out.
const LoggedEvent loggedEvents[] = {
    {"s01", "sale.recorded", "2025-03-07T18:04:05.120Z",
     R"({"total":500,"cashierName":"Ana","cashierId":"c1","lines":[{"productId":"p1","quantity":0.1,"unitPrice":250,"unitCost":130},{"productId":"p2","quantity":2,"unitPrice":100,"discount":10}],"payments":[{"method":"cash","amount":500}]})"},
    {"s02", "sale.recorded", "2025-03-07T18:20:00.000Z",
     R"({"total":120.7,"cashierName":"Ana","cashierId":"c1","lines":[{"productId":"p1","quantity":0.2,"unitPrice":600}],"payments":[{"method":"card","amount":120},{"method":"cash","amount":1,"currency":"USD","amountInCurrency":1}]})"},
    {"s03", "sale.recorded", "2025-03-07T18:59:59.999999Z",
     R"({"total":300,"cashierName":"Luis","lines":[{"productId":"p1","quantity":0.3,"unitPrice":1000},{"quantity":1},"odd"],"payments":[]})"},
    {"s04", "sale.recorded", "2025-03-07T19:00:00.000Z", "not json"},
    {"s05", "sale.recorded", "2025-03-07T19:01:00.000Z", R"({"total":50,"lines":{"productId":"p3"}})"},
    {"s06", "sale.recorded", "2025-03-07T19:02:00.000Z",
     R"({"total":80,"cashierName":"Jos\u00e9","lines":[{"productId":"p3","quantity":1,"unitPrice":80,"promotion":"2x1"}]})"},
    {"s07", "sale.recorded", "2025-02-30T10:00:00.000Z",
     R"({"total":90,"cashierName":"Ana","lines":[{"productId":"p2","quantity":0.7,"unitPrice":130}]})"},
    {"s08", "sale.recorded", "2025-03-08T07:15:00.000Z",
     R"({"total":40,"lines":[{"productId":"p1","quantity":1,"quantity":3,"unitPrice":40}]})"},
    {"s09", "sale.voided", "2025-03-08T07:16:00.000Z", R"({"saleEventId":"s08","reason":"error"})"},
    {"s10", "shift.closed", "2025-03-08T07:30:00.000Z", R"({"shiftId":"t1","countedCash":90000})"},
    {"s11", "supplier.delivery", "2025-03-08T08:00:00.000Z",
     R"({"supplierId":"v1","purchaseOrderId":"o1","lines":[{"productId":"p1","quantity":12,"unitCost":100},{"productId":"p2","quantity":0.5}]})"},
    {"s12", "supplier.delivery", "2025-03-08T08:05:00.000Z", R"({"supplierId":"v2","lines":[]})"},
    {"s13", "supplier.delivery", "2025-03-08T08:10:00.000Z", R"({"lines":[{"productId":"p1"}]})"},
    {"s14", "product.saved", "2025-03-08T08:11:00.000Z", R"({"productId":"p9"})"},
    {"s15", "sale.recorded", "2025-03-08T08:12:00.000Z",
     R"({"total":10,"cashierName":"Ana","lines":[{"productId":"p1","quantity":0.1,"unitPrice":100}]})"},
    {"h01", "sale.recorded", "2025-03-07T18:30:00.000Z",
     R"({"total":70,"cashierName":"Eva","lines":[{"productId":"p1","quantity":0.4,"unitPrice":175}]})"},
};

// A register's file with what was there before its log was caught up: another register's sale
// copied into the history (and one of its sales whose copy came before this register's log did),
// and a stale history row of the sales' summary where a copied sale's will go. `afterEach` runs
// after each event of the log.
void writeLog(
    SQLite::Database &db, const std::function<void()> &afterEach = [] {})
{
    db.exec(
        "INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload) VALUES ('o1',"
        " 'sale.recorded', 'other', 'u', '2025-03-07T18:10:00.000Z',"
        " '{\"total\":30,\"cashierName\":\"Eva\",\"lines\":[{\"productId\":\"p1\",\"quantity\":0.25}]}')");
    db.exec("INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload) VALUES ('h01',"
            " 'sale.recorded', 'other', 'u', '2025-03-07T18:30:00.000Z', '{\"total\":70}')");
    db.exec("INSERT INTO sale_summaries (id, source, occurred_at, sort_time, total, cost, cashier_name,"
            " cashier_id) VALUES ('s02', 'si_history', '2025-03-07T18:20:00.000Z',"
            " '2025-03-07T18:20:00.000', 1, 0, 'Ana', 'c1')");
    SQLite::Statement insert(db, "INSERT INTO events (id, type, organization_id, branch_id, register_id,"
                                 " user_id, sequence, occurred_at, payload) VALUES (?, ?, 'o', 'b', 'r', 'u',"
                                 " ?, ?, ?)");
    int sequence = 0;
    for (const LoggedEvent &event : loggedEvents) {
        insert.bind(1, event.id);
        insert.bind(2, event.type);
        insert.bind(3, ++sequence);
        insert.bind(4, event.occurredAt);
        insert.bind(5, event.payload);
        insert.exec();
        insert.reset();
        afterEach();
    }
}

// Every row of every table, each value with its type and a real number bit for bit.
std::map<std::string, std::vector<std::string>> everyTable(SQLite::Database &db)
{
    std::vector<std::string> tables;
    SQLite::Statement names(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE"
                                " 'sqlite%' ORDER BY name");
    while (names.executeStep()) {
        tables.push_back(names.getColumn(0).getString());
    }
    std::map<std::string, std::vector<std::string>> dump;
    for (const std::string &table : tables) {
        SQLite::Statement rows(db, "SELECT * FROM \"" + table + "\"");
        while (rows.executeStep()) {
            std::string row;
            for (int column = 0; column < rows.getColumnCount(); ++column) {
                const SQLite::Column value = rows.getColumn(column);
                if (value.isFloat()) {
                    char bits[64];
                    std::snprintf(bits, sizeof bits, "%a", value.getDouble());
                    row += std::string("r:") + bits;
                } else if (value.isNull()) {
                    row += "null";
                } else {
                    row += std::to_string(value.getType()) + ":" + value.getString();
                }
                row += "|";
            }
            dump[table].push_back(row);
        }
    }
    return dump;
}

// A statement's text, or "-- TRIGGER name" for a trigger's.
int countStatements(unsigned, void *context, void *, void *text)
{
    if (std::string(static_cast<const char *>(text)).rfind("INSERT OR IGNORE INTO sale_line_terms", 0) == 0) {
        ++*static_cast<int *>(context);
    }
    return 0;
}

// Catches up; whether the line terms were written by a statement of their own rather than by the
// history's trigger.
bool caughtUpInBulk(SQLite::Database &db, std::int64_t bulkFrom)
{
    int bulkStatements = 0;
    sqlite3_trace_v2(db.getHandle(), SQLITE_TRACE_STMT, countStatements, &bulkStatements);
    SummaryCatchUp(db, bulkFrom).catchUp();
    sqlite3_trace_v2(db.getHandle(), 0, nullptr, nullptr);
    return bulkStatements > 0;
}

} // namespace

// A long stretch of the log is copied into the history in bulk; what that writes, down to the order
// in which tenths were added up and the history's row numbers, is what the history's triggers write
// row by row.
TEST(SummaryCatchUp, aLongStretchCopiedInBulkWritesWhatTheTriggersWriteRowByRow)
{
    AppDatabase rowByRow = AppDatabase::inMemory();
    writeLog(rowByRow.connection());
    EXPECT_FALSE(caughtUpInBulk(rowByRow.connection(), neverInBulk));
    const auto expected = everyTable(rowByRow.connection());

    AppDatabase inBulk = AppDatabase::inMemory();
    writeLog(inBulk.connection());
    EXPECT_TRUE(caughtUpInBulk(inBulk.connection(), alwaysInBulk));
    // As the register records them: each event caught up after its commit.
    AppDatabase oneByOne = AppDatabase::inMemory();
    writeLog(oneByOne.connection(),
             [&oneByOne] { SummaryCatchUp(oneByOne.connection(), neverInBulk).catchUp(); });
    // As a rebuilt file's whole log is: in bulk, a few events at a time.
    AppDatabase inStretches = AppDatabase::inMemory();
    writeLog(inStretches.connection());
    SummaryCatchUp(inStretches.connection(), alwaysInBulk, 3).catchUp();

    struct Row
    {
        const char *name;
        SQLite::Database &db;
    };
    const Row rows[] = {{"in bulk", inBulk.connection()},
                        {"one event at a time", oneByOne.connection()},
                        {"in bulk, three events at a time", inStretches.connection()}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto found = everyTable(row.db);
        for (const auto &[table, tableRows] : expected) {
            SCOPED_TRACE(table);
            const auto same = found.find(table);
            ASSERT_NE(same, found.end());
            EXPECT_EQ(same->second, tableRows);
        }
        EXPECT_EQ(found.size(), expected.size());
    }
    // The fixture reaches the figures that depend on it.
    EXPECT_FALSE(expected.at("sale_product_days").empty());
    EXPECT_FALSE(expected.at("supplier_delivery_lines_summary").empty());
    EXPECT_FALSE(expected.at("sale_line_terms").empty());
    EXPECT_FALSE(expected.at("sale_cashier_hours").empty());
    EXPECT_FALSE(expected.at("panorama_quarter_sums").empty());
}

// A history with a trigger of someone else's is copied row by row, so that trigger still sees every
// copied row.
TEST(SummaryCatchUp, aHistoryWithATriggerOfItsOwnIsCopiedRowByRow)
{
    AppDatabase database = AppDatabase::inMemory();
    SQLite::Database &db = database.connection();
    db.exec("CREATE TABLE copied (id TEXT)");
    db.exec(
        "CREATE TRIGGER copied_in AFTER INSERT ON si_history BEGIN INSERT INTO copied VALUES (NEW.id); END");
    writeLog(db);

    EXPECT_FALSE(caughtUpInBulk(db, alwaysInBulk));

    // The two rows there before, and the log's sales, voids, cuts and deliveries but the one copied before.
    SQLite::Statement copied(db, "SELECT COUNT(*) FROM copied");
    copied.executeStep();
    EXPECT_EQ(copied.getColumn(0).getInt(), 16);
}

// A long catch-up tells how far it got after each stretch, and a stop there keeps the stretches
// done: the next catch-up goes on after them and ends where one uninterrupted would.
TEST(SummaryCatchUp, tellsHowFarItGotAfterEachStretchAndAStopKeepsTheStretchesDone)
{
    AppDatabase whole = AppDatabase::inMemory();
    writeLog(whole.connection());
    SummaryCatchUp(whole.connection()).catchUp();
    const auto expected = everyTable(whole.connection());

    struct Stopped : std::runtime_error
    {
        Stopped()
            : std::runtime_error("stopped")
        {
        }
    };
    AppDatabase stopped = AppDatabase::inMemory();
    SQLite::Database &db = stopped.connection();
    writeLog(db);
    std::vector<std::pair<std::int64_t, std::int64_t>> told;
    try {
        SummaryCatchUp(db, alwaysInBulk, 3).catchUp([&told](std::int64_t done, std::int64_t total) {
            told.emplace_back(done, total);
            if (done >= 6) {
                throw Stopped();
            }
        });
        ADD_FAILURE() << "a stopped catch-up went on";
    } catch (const Stopped &) {
    }
    EXPECT_EQ(told, (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 16}, {6, 16}}))
        << "stopped at the check after the stretch";
    EXPECT_EQ(db.execAndGet("SELECT last_event_rowid FROM si_history_checked").getInt64(), 6);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM si_history").getInt64(), 2 + 6)
        << "the two rows there before and the first six events, all of them sales";

    told.clear();
    SummaryCatchUp(db, alwaysInBulk, 3).catchUp([&told](std::int64_t done, std::int64_t total) {
        told.emplace_back(done, total);
    });
    EXPECT_EQ(told,
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 10}, {6, 10}, {9, 10}, {10, 10}}));
    EXPECT_EQ(everyTable(db), expected);
}
