/*
 * Compares the tables that triggers keep about each sale with what PanoramaSale reads from the
 * same payload. A sale recorded here lands in the events and is copied to the sales history, while
 * another register's sale is written to the history alone, so a sale can have one summary per
 * source table. The tests go through many shapes of payload, follow the rows through updates and
 * deletes, and run the migration on databases that have lost tables, a column or triggers. A
 * second fixture extends the first to the tables of lines and payments.
 */
#include "data/database/sale_summaries.h"

#include "data/panorama/panorama_types.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using SummaryFigures = std::tuple<qint64, qint64, std::optional<QString>>;

// summaryOf reads the table and figuresOfPayload reads the text, both into the same tuple of
// total, cost and cashier name, so that one comparison covers all three.
class SaleSummaries : public ::testing::Test
{
protected:
    // What the branch's other registers leave in the sales history.
    void historyRow(const std::string &id, const std::string &payload)
    {
        registerDb.otherRegistersSale(id, "2026-03-30T10:00:00.000Z", payload);
    }

    std::optional<SummaryFigures> summaryOf(const std::string &id)
    {
        // A sale can have a row for each source. "events" sorts before "si_history", so the first
        // row is the one of the sale's own event, and the history's copy is taken when the event
        // has none.
        SQLite::Statement query(registerDb.db(),
                                "SELECT total, cost, cashier_name FROM sale_summaries WHERE id = ? "
                                "ORDER BY source LIMIT 1");
        query.bind(1, id);
        if (!query.executeStep()) {
            return std::nullopt;
        }
        // An absent tuple means that the sale has no summary, while an absent name inside it means
        // a summary without a cashier's name. The tests rely on the difference.
        return SummaryFigures{query.getColumn(0).getInt64(), query.getColumn(1).getInt64(),
                              query.getColumn(2).isNull()
                                  ? std::nullopt
                                  : std::optional(QString::fromStdString(query.getColumn(2).getString()))};
    }

    static SummaryFigures figuresOfPayload(const std::string &payload)
    {
        // The time plays no part in the three figures, so zero will do. The payload must be valid
        // JSON here; unreadable ones are compared with std::nullopt instead.
        const PanoramaSale sale{Timestamp::fromMicros(0), Json::parse(payload)};
        return {sale.total(), sale.cost(), sale.cashierName()};
    }

    // The summary's triggers on both tables, as a file of an older register lacks them.
    void dropTriggers()
    {
        // The names are collected first, and the inner scope ends the query before the schema
        // changes. The pattern does not reach the triggers of the hourly counts or of the sale's
        // parts, which the tests drop by their own names.
        std::vector<std::string> triggers;
        {
            SQLite::Statement names(registerDb.db(),
                                    "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name "
                                    "LIKE 'sale_summaries%'");
            while (names.executeStep()) {
                triggers.push_back(names.getColumn(0).getString());
            }
        }
        // If no trigger matched, the migration tests would go on with the triggers still in place
        // and prove nothing about restoring them.
        ASSERT_FALSE(triggers.empty());
        for (const std::string &trigger : triggers) {
            registerDb.db().exec("DROP TRIGGER " + trigger);
        }
    }

    TestRegisterDatabase registerDb;
};

} // namespace

// The summary's figures are the ones the dashboard reads from the payload itself, for every
// shape a payload may take.
TEST_F(SaleSummaries, holdWhatThePayloadGivesForEveryShapeOfSale)
{
    // Several figures fall where ways of rounding part. 1.5 × 3333 is 4999.5, and it also appears
    // with a negative quantity. 2 × 0.25 and 1 × 0.5 are a half each, so rounding per line and
    // rounding the sum give different costs. A total of -10.9 tells cutting off (-10) from
    // rounding down (-11). The rest have values of the wrong kind, such as a text total or lines
    // that are a map.
    const char *payloads[] = {
        R"({"total":5000,"cashierName":"Ana Núñez","lines":[{"quantity":1.5,"unitCost":3333},)"
        R"({"quantity":3,"unitCost":1300}]})",
        R"({"total":10.9,"lines":[{"quantity":-1.5,"unitCost":3333},{"quantity":0.5,"unitCost":1}]})",
        R"({"total":-10.9,"lines":[{"quantity":2,"unitCost":0.25},{"quantity":1,"unitCost":0.5}]})",
        R"({"total":"100","cashierName":7,"lines":{"quantity":2,"unitCost":100}})",
        R"({"lines":[3,"x",null,{"quantity":true,"unitCost":100},{"quantity":2,"unitCost":"100"},)"
        R"({"quantity":2}]})",
        R"({"total":1e2,"cashierName":null,"lines":[]})",
        R"({})",
    };
    int index = 0;
    for (const char *payload : payloads) {
        SCOPED_TRACE(payload);
        const std::string id = "S" + std::to_string(++index);
        historyRow(id, payload);
        EXPECT_EQ(summaryOf(id), figuresOfPayload(payload));
    }
    // The last two are valid JSON but not objects, and they leave no summary either.
    for (const char *unreadable : {"not json", "[1,2]", "\"venta\""}) {
        SCOPED_TRACE(unreadable);
        const std::string id = "U" + std::to_string(++index);
        historyRow(id, unreadable);
        EXPECT_EQ(summaryOf(id), std::nullopt);
    }
}

// A sale's row follows its own event while there is one, and the history's copy once it is gone.
TEST_F(SaleSummaries, followTheSalesOwnEventFirstAndTheHistorysCopyAfterIt)
{
    registerDb.clock.set(Timestamp::parseIso(QStringLiteral("2026-03-30T10:00:00Z")));
    const std::string id =
        registerDb.record(EventType::saleRecorded, Json{{"total", 100}}).id().toStdString();
    const auto totalOf = [this, &id]() -> std::optional<qint64> {
        const std::optional<SummaryFigures> figures = summaryOf(id);
        return figures ? std::optional(std::get<0>(*figures)) : std::nullopt;
    };
    // Each statement must have one placeholder, which takes the id of the sale under test.
    const auto run = [this, &id](const char *sql) {
        SQLite::Statement statement(registerDb.db(), sql);
        statement.bind(1, id);
        statement.exec();
    };
    EXPECT_EQ(totalOf(), 100);
    // From here on the event and its copy hold different totals, so the figure returned shows
    // which of the two it came from.
    run("UPDATE si_history SET payload = '{\"total\":200}' WHERE id = ?");
    EXPECT_EQ(totalOf(), 100) << "the event itself wins over its copy";
    run("UPDATE events SET payload = '{\"total\":300}' WHERE id = ?");
    EXPECT_EQ(totalOf(), 300);
    // The event itself stays in its table; it is its summary that must go, which lets summaryOf
    // reach the copy's 200. Deleting the event afterwards therefore changes nothing.
    run("UPDATE events SET payload = 'dañado' WHERE id = ?");
    EXPECT_EQ(totalOf(), 200) << "an event that cannot be read leaves its copy";
    run("DELETE FROM events WHERE id = ?");
    EXPECT_EQ(totalOf(), 200);
    run("DELETE FROM si_history WHERE id = ?");
    EXPECT_EQ(totalOf(), std::nullopt);
}

// A register that kept sales before the summary existed finds every one of them in it.
TEST_F(SaleSummaries, areFilledFromTheSalesAlreadyStoredWhenTheTableIsNew)
{
    registerDb.clock.set(Timestamp::parseIso(QStringLiteral("2026-03-30T10:00:00Z")));
    const std::string own =
        registerDb.record(EventType::saleRecorded, Json{{"total", 100}, {"cashierName", "Ana"}})
            .id()
            .toStdString();
    historyRow("B1", R"({"total":7,"lines":[{"quantity":2,"unitCost":3}]})");
    // The event now has a total of 150 and no cashier, while its copy in the history still has 100
    // and Ana. The figures expected after the migration are those of the event, so a mix-up of the
    // two sources would show.
    registerDb.db().exec("UPDATE events SET payload = '{\"total\":150}'");

    // A file written before the summary existed: neither the table nor its triggers.
    dropTriggers();
    // The summary's triggers belong to the tables of events and history, so dropping this table
    // does not remove them. They have to be dropped separately, or the next write to those tables
    // would run them against a missing table.
    registerDb.db().exec("DROP TABLE sale_summaries");
    AppDatabase::migrate(registerDb.db());

    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM sale_summaries"), 3) << "the own sale and its copy";
    EXPECT_EQ(summaryOf(own), (SummaryFigures{150, 0, std::nullopt}));
    // The cost is 2 × 3 = 6, worked out from the stored payload during the migration.
    EXPECT_EQ(summaryOf("B1"), (SummaryFigures{7, 6, std::nullopt}));
}

// A summary kept before it held the cashier's id gains it for the sales already summarised, and
// its triggers are written anew, so the sales that follow carry it too.
TEST_F(SaleSummaries, gainTheCashiersIdOverAnOlderTable)
{
    // Asks for no source, since these sales are written to the history alone and so have one row
    // each. A null or any value that is not text comes back as absent.
    const auto cashierIdOf = [this](const char *id) {
        SQLite::Statement query(registerDb.db(), "SELECT cashier_id FROM sale_summaries WHERE id = ?");
        query.bind(1, id);
        return query.executeStep() && query.getColumn(0).isText()
                   ? std::optional(query.getColumn(0).getString())
                   : std::nullopt;
    };
    historyRow("B1", R"({"total":7,"cashierId":"c1"})");
    historyRow("B2", R"({"total":7,"cashierId":12})");
    EXPECT_EQ(cashierIdOf("B1"), "c1");

    // The older shape: no column, no hourly counts by cashier, and triggers that do not write it
    // (stood in for by ones that write nothing).
    dropTriggers();
    // SQLite refuses to drop a column that a trigger still refers to, so these have to go before
    // the ALTER TABLE below.
    for (const char *change : {"in", "out", "changed", "replaced"}) {
        registerDb.db().exec(std::string("DROP TRIGGER sale_cashier_hours_") + change);
    }
    registerDb.db().exec("ALTER TABLE sale_summaries DROP COLUMN cashier_id");
    // If the migration kept a trigger it finds under this name, B3 below would get no summary at
    // all, as this one writes nothing.
    registerDb.db().exec("CREATE TRIGGER sale_summaries_si_history_in AFTER INSERT ON si_history BEGIN "
                         "SELECT 1; END");
    AppDatabase::migrate(registerDb.db());

    // Dropping the column lost the stored id, so this value can only have been read again from the
    // sale's payload.
    EXPECT_EQ(cashierIdOf("B1"), "c1");
    EXPECT_EQ(cashierIdOf("B2"), std::nullopt) << "a cashier that is no text is none";
    historyRow("B3", R"({"total":7,"cashierId":"c3"})");
    EXPECT_EQ(cashierIdOf("B3"), "c3");
}

namespace {

using LinePart = std::tuple<QString, std::optional<QString>, double, qint64>;
using PaymentPart = std::tuple<QString, qint64, std::optional<QString>, std::optional<qint64>>;
using SaleParts = std::pair<std::vector<LinePart>, std::vector<PaymentPart>>;

// partsOf reads the tables and partsOfPayload reads the text, both into the same pair of lists, so
// that comparing them covers the values, the number of entries and their order.
class SalePartSummaries : public SaleSummaries
{
protected:
    std::optional<QString> optionalTextAt(const SQLite::Statement &row, int column)
    {
        return row.getColumn(column).isNull() ? std::nullopt
                                              : std::optional(QString::fromStdString(row.getColumn(column)));
    }

    // The rows of one table's copy of the sale, in their order.
    SaleParts partsOf(const std::string &id, const char *source = "si_history")
    {
        SaleParts parts;
        // Keeping to one source matters because a sale recorded here has its parts stored twice,
        // once for the event and once for the copy. A null product is read as an empty text, since
        // the payload reader's product id cannot be absent.
        SQLite::Statement lines(registerDb.db(),
                                "SELECT coalesce(product_id, ''), description, quantity, "
                                "amount FROM sale_line_summaries WHERE id = ? AND source = ? "
                                "ORDER BY sort_time, line");
        lines.bind(1, id);
        lines.bind(2, source);
        while (lines.executeStep()) {
            parts.first.emplace_back(QString::fromStdString(lines.getColumn(0)), optionalTextAt(lines, 1),
                                     lines.getColumn(2).getDouble(), lines.getColumn(3).getInt64());
        }
        // A payment stored without a method is read as cash, which is what the payload reader
        // gives for a payment that names none. The currency and its amount have no such default
        // and stay absent.
        SQLite::Statement payments(
            registerDb.db(), "SELECT coalesce(method, 'cash'), amount, currency, amount_in_currency FROM "
                             "sale_payment_summaries WHERE id = ? AND source = ? ORDER BY sort_time, "
                             "payment");
        payments.bind(1, id);
        payments.bind(2, source);
        while (payments.executeStep()) {
            parts.second.emplace_back(QString::fromStdString(payments.getColumn(0)),
                                      payments.getColumn(1).getInt64(), optionalTextAt(payments, 2),
                                      payments.getColumn(3).isNull()
                                          ? std::nullopt
                                          : std::optional(payments.getColumn(3).getInt64()));
        }
        return parts;
    }

    static SaleParts partsOfPayload(const std::string &payload)
    {
        const PanoramaSale sale{Timestamp::fromMicros(0), Json::parse(payload)};
        SaleParts parts;
        sale.forEachLine([&parts](const PanoramaLine &line) {
            parts.first.emplace_back(line.productId, line.description, line.quantity, line.amount);
        });
        sale.forEachPayment([&parts](const PanoramaPayment &payment) {
            parts.second.emplace_back(payment.method, payment.amount, payment.currency,
                                      payment.amountInCurrency);
        });
        return parts;
    }
};

} // namespace

// Each line and payment holds what the dashboard reads from the payload itself, whatever the
// shape of the sale: half cents rounded away from zero, fractions of a discount or an amount cut
// off, values of the wrong kind read as absent, entries that are not maps left out.
TEST_F(SalePartSummaries, holdWhatThePayloadGivesForEveryShapeOfLineAndPayment)
{
    // In the first sale 1.5 × 3333 = 4999.5 rounds to 5000, and the discount of 120 leaves 4880,
    // the same as its payment. Further on, 3 × -1.5 = -4.5 rounds to -5, while an amount in
    // currency of -1.9 is cut to -1. The last payload is a list that holds a sale, not a sale
    // itself.
    const char *payloads[] = {
        R"({"lines":[{"productId":"pan","description":"Pan dulce","quantity":1.5,"unitPrice":3333,)"
        R"("discount":120}],"payments":[{"method":"card","amount":4880}]})",
        R"({"lines":[{"productId":7,"description":null,"quantity":"2","unitPrice":100},{"quantity":-1.5,)"
        R"("unitPrice":3333,"discount":2.9},3,"x",null],"payments":[{"amount":10.9,"currency":"USD",)"
        R"("amountInCurrency":2000.7},{"method":"cash","amount":"100","currency":5,"amountInCurrency":"20"},7]})",
        R"({"lines":[{"productId":"Café ñandú","description":"Café \u00f1and\u00fa","quantity":0.5,)"
        R"("unitPrice":0.25,"discount":-3},{"productId":"","quantity":3,"unitPrice":-1.5}],)"
        R"("payments":[{"method":"transfer","amount":-250,"currency":"EUR","amountInCurrency":-1.9}]})",
        R"({"lines":{"productId":"a","quantity":1,"unitPrice":5},"payments":{"method":"cash","amount":1}})",
        R"({"lines":[],"payments":[]})",
        R"({})",
        R"([{"lines":[{"productId":"a","quantity":1}]}])",
    };
    int index = 0;
    for (const char *payload : payloads) {
        SCOPED_TRACE(payload);
        const std::string id = "P" + std::to_string(++index);
        historyRow(id, payload);
        EXPECT_EQ(partsOf(id), partsOfPayload(payload));
    }
    historyRow("U1", "no es JSON");
    EXPECT_EQ(partsOf("U1"), SaleParts());
    // Two empty results would also compare equal above, so these counts make sure that there were
    // parts to compare. P2 has three entries under payments, of which the 7 is no map and is left
    // out.
    EXPECT_EQ(partsOf("P1").first.size(), 1U);
    EXPECT_EQ(partsOf("P2").second.size(), 2U);
}

// A sale's parts follow each table's row through rewrites, a new time, and its removal, leaving
// the other table's copy as it was.
TEST_F(SalePartSummaries, followEachTablesRowThroughChangesAndRemoval)
{
    registerDb.clock.set(Timestamp::parseIso(QStringLiteral("2026-03-30T10:00:00Z")));
    const char *first = R"({"lines":[{"productId":"pan","quantity":2,"unitPrice":150}],)"
                        R"("payments":[{"method":"cash","amount":300}]})";
    // This has one line more than the first payload and no payments, so the rewrite must add a row
    // to one table and remove the old row from the other.
    const char *second = R"({"lines":[{"productId":"leche","quantity":1,"unitPrice":2500},)"
                         R"({"productId":"pan","quantity":1,"unitPrice":150}],"payments":[]})";
    const std::string id = registerDb.record(EventType::saleRecorded, Json::parse(first)).id().toStdString();
    const auto run = [this, &id](const std::string &sql) {
        SQLite::Statement statement(registerDb.db(), sql);
        statement.bind(1, id);
        statement.exec();
    };
    EXPECT_EQ(partsOf(id, "events"), partsOfPayload(first));
    EXPECT_EQ(partsOf(id, "si_history"), partsOfPayload(first)) << "its copy in the sales history";
    // Changes the event alone. The copy in the history must keep the first payload's parts, which
    // shows that the rows are replaced per source and not per sale.
    run(std::string("UPDATE events SET payload = '") + second + "' WHERE id = ?");
    EXPECT_EQ(partsOf(id, "events"), partsOfPayload(second));
    EXPECT_EQ(partsOf(id, "si_history"), partsOfPayload(first));
    run("UPDATE events SET occurred_at = '2026-03-29T09:00:00.000Z' WHERE id = ?");
    EXPECT_EQ(partsOf(id, "events"), partsOfPayload(second));
    // The two lines are the event's; the copy's single line keeps its time on the 30th. Moving a
    // sale must therefore move the time of all its parts.
    EXPECT_EQ(
        registerDb.scalar("SELECT count(*) FROM sale_line_summaries WHERE sort_time LIKE '2026-03-29%'"), 2);
    run("UPDATE events SET sent = 1 WHERE id = ?");
    EXPECT_EQ(partsOf(id, "events"), partsOfPayload(second)) << "marking it sent changes nothing";
    run("UPDATE events SET payload = 'dañado' WHERE id = ?");
    EXPECT_EQ(partsOf(id, "events"), SaleParts());
    run("DELETE FROM events WHERE id = ?");
    EXPECT_EQ(partsOf(id, "si_history"), partsOfPayload(first));
    run("DELETE FROM si_history WHERE id = ?");
    // Counts the whole table and not just this sale's rows, so a part left behind under another
    // source or id would show.
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM sale_line_summaries"), 0);
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM sale_payment_summaries"), 0);
}

// A register whose sales summary predates the parts finds every stored sale's parts after the
// upgrade, and the triggers keep them from then on.
TEST_F(SalePartSummaries, areFilledFromTheSalesAlreadyStoredWhenTheTablesAreNew)
{
    registerDb.clock.set(Timestamp::parseIso(QStringLiteral("2026-03-30T10:00:00Z")));
    const char *own = R"({"lines":[{"productId":"pan","quantity":2,"unitPrice":150}],)"
                      R"("payments":[{"method":"card","amount":300}]})";
    const char *theirs =
        R"({"lines":[{"productId":"leche","quantity":1.5,"unitPrice":3333}],)"
        R"("payments":[{"method":"cash","amount":3800,"currency":"USD","amountInCurrency":200}]})";
    const std::string id = registerDb.record(EventType::saleRecorded, Json::parse(own)).id().toStdString();
    historyRow("B1", theirs);
    for (const char *table : {"events", "si_history"}) {
        for (const char *when : {"_in", "_changed", "_out"}) {
            // IF EXISTS lets the loop try each table with each ending without claiming that a
            // trigger exists for all six names.
            registerDb.db().exec(std::string("DROP TRIGGER IF EXISTS sale_parts_") + table + when);
        }
    }
    // The sales summary stays in place, so the migration has to notice that these two tables are
    // missing even though the summary is there.
    registerDb.db().exec("DROP TABLE sale_line_summaries");
    registerDb.db().exec("DROP TABLE sale_payment_summaries");
    AppDatabase::migrate(registerDb.db());

    EXPECT_EQ(partsOf(id, "events"), partsOfPayload(own));
    EXPECT_EQ(partsOf(id, "si_history"), partsOfPayload(own));
    EXPECT_EQ(partsOf("B1"), partsOfPayload(theirs));
    // Stored after the migration, so its parts can only come from triggers that the migration put
    // back.
    historyRow("B2", theirs);
    EXPECT_EQ(partsOf("B2"), partsOfPayload(theirs));
    AppDatabase::migrate(registerDb.db());
    // One line each for the own event, its copy, B1 and B2. A migration that filled the tables
    // again without looking would raise the count.
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM sale_line_summaries"), 4)
        << "a second run adds nothing";
}
