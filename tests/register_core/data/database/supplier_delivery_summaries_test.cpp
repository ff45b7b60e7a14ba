/*
 * Checks that the rows of supplier_delivery_lines_summary agree with the deliveries stored in
 * si_history. The tests write to si_history and let the database's triggers, or a migration,
 * produce the summary rows, which they then read back. The expected rows come either from parsing
 * the same payload in C++ with the si_sale_payload helpers, from rows written out by hand, or from
 * an earlier reading of the table. The first test covers shapes of payload, the second updates and
 * deletion, and the third a table or triggers that have to be made again by AppDatabase::migrate.
 */
#include "data/database/supplier_delivery_summaries.h"

#include "data/intelligence/si_sale_payload.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// line, supplier, purchase order, product, quantity, unit cost.
using DeliveryRowFigures = std::tuple<std::int64_t, std::string, std::optional<std::string>,
                                      std::optional<std::string>, double, double>;

// Keeps SQL NULL apart from an empty text, so a row without a product or order does not compare
// equal to one that holds "".
std::optional<std::string> optionalTextOf(const SQLite::Column &column)
{
    return column.isNull() ? std::nullopt : std::optional(column.getString());
}

// The rows a delivery's parsed payload gives when read leniently, member by member: the last of a
// repeated member standing, texts or nothing, numbers or 0.
std::vector<DeliveryRowFigures> rowsOfParsedDelivery(const char *text)
{
    // With exceptions turned off, malformed text gives a discarded value instead of throwing. That
    // value is not an object, so broken JSON leaves by the same return as a top-level array or
    // string.
    const Json payload = Json::parse(text, nullptr, false);
    if (!payload.is_object()) {
        return {};
    }
    const std::optional<std::string> supplier = siPayloadText(payload, "supplierId");
    if (!supplier) {
        return {};
    }
    const std::optional<std::string> order = siPayloadText(payload, "purchaseOrderId");
    std::vector<DeliveryRowFigures> rows;
    const auto lines = payload.find("lines");
    if (lines != payload.end() && lines->is_array()) {
        for (std::size_t place = 0; place < lines->size(); ++place) {
            const Json &line = (*lines)[place];
            if (line.is_object()) {
                rows.emplace_back(static_cast<std::int64_t>(place), *supplier, order,
                                  siPayloadText(line, "productId"), siPayloadNumber(line, "quantity"),
                                  siPayloadNumber(line, "unitCost"));
            }
        }
    }
    // A delivery with a supplier but no line objects still gets one row, whether lines is missing,
    // empty, not an array or holds no object. Its line is -1, which no array place can equal.
    if (rows.empty()) {
        rows.emplace_back(-1, *supplier, order, std::nullopt, 0.0, 0.0);
    }
    return rows;
}

class SupplierDeliverySummaries : public ::testing::Test
{
protected:
    // Writes the history row alone; the summary rows must follow from the insert itself. The
    // placeholders take id, time and payload, an order different from that of the parameters.
    void delivery(const std::string &id, const std::string &payload,
                  const char *at = "2026-03-30T10:00:00.000Z")
    {
        SQLite::Statement insert(
            registerDb.db(), "INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload)"
                             " VALUES (?, 'supplier.delivery', 'other', 'u', ?, ?)");
        insert.bind(1, id);
        insert.bind(2, at);
        insert.bind(3, payload);
        insert.exec();
    }

    // The statement needs a placeholder for the id, since bind throws when there is none.
    void run(const std::string &sql, const std::string &id)
    {
        SQLite::Statement statement(registerDb.db(), sql);
        statement.bind(1, id);
        statement.exec();
    }

    std::vector<DeliveryRowFigures> rowsOf(const std::string &id)
    {
        // The join asks for both the row number and the time to match, so a summary row left with
        // an old occurred_at is not found and fails the comparison. Ordering by line matches the
        // order in which rowsOfParsedDelivery builds its rows.
        SQLite::Statement query(
            registerDb.db(), "SELECT s.line, s.supplier_id, s.order_id, s.product_id, s.quantity, s.unit_cost"
                             " FROM supplier_delivery_lines_summary AS s JOIN si_history AS h"
                             " ON h.rowid = s.history_row AND h.occurred_at = s.occurred_at"
                             " WHERE h.id = ? ORDER BY s.line");
        query.bind(1, id);
        std::vector<DeliveryRowFigures> rows;
        while (query.executeStep()) {
            rows.emplace_back(query.getColumn(0).getInt64(), query.getColumn(1).getString(),
                              optionalTextOf(query.getColumn(2)), optionalTextOf(query.getColumn(3)),
                              query.getColumn(4).getDouble(), query.getColumn(5).getDouble());
        }
        return rows;
    }

    // Every row of the table, in its order.
    std::vector<std::string> wholeTable()
    {
        // quote() writes NULL as the word NULL; without it one NULL column would turn the whole
        // concatenation into NULL. It also keeps the text '2' distinct from the number 2.
        SQLite::Statement query(registerDb.db(), "SELECT quote(sort_time) || quote(occurred_at) || "
                                                 "quote(history_row) || quote(line) || quote(supplier_id) "
                                                 "|| quote(order_id) || quote(product_id) || quote(quantity) "
                                                 "|| quote(unit_cost) FROM supplier_delivery_lines_summary");
        std::vector<std::string> rows;
        while (query.executeStep()) {
            rows.push_back(query.getColumn(0).getString());
        }
        return rows;
    }

    // Counts without joining the history, so rows whose delivery is gone are counted too, which
    // rowsOf would not show.
    qint64 rowCount() { return registerDb.scalar("SELECT count(*) FROM supplier_delivery_lines_summary"); }

    TestRegisterDatabase registerDb;
};

} // namespace

// The rows hold what the findings read of the delivery's own text, for every shape a text may take.
TEST_F(SupplierDeliverySummaries, holdWhatTheParsedDeliveryGivesForEveryShapeOfText)
{
    // Some cases worth knowing: a repeated supplierId that ends as an object leaves no supplier
    // and so no rows, while the reverse order gives s1. The number 1e400 overflows a double and
    // makes the parser reject the whole text, even inside an unrelated note. The unit cost
    // 18446744073709551615 is past SQLite's signed 64-bit integers and must still arrive as the
    // same double.
    const char *const payloads[] = {
        R"({"supplierId":"s1","purchaseOrderId":"po1","lines":[{"productId":"p1","quantity":10,"unitCost":999.5},)"
        R"({"productId":"p2","description":"Frijol","quantity":0.5,"unitCost":1200}],"total":5000})",
        R"({"supplierId":"s1","lines":[{"productId":"p1","quantity":"10","unitCost":true}]})",
        R"({"supplierId":7,"purchaseOrderId":null,"lines":[]})",
        R"({"supplierId":"s1","supplierId":{"id":"s2"},"purchaseOrderId":"a","purchaseOrderId":"b"})",
        R"({"supplierId":{"id":"s2"},"supplierId":"s1","purchaseOrderId":"a","purchaseOrderId":7})",
        R"({"supplierId":"s1","lines":[{"productId":"p1"}],"lines":[{"productId":"p2","quantity":3}]})",
        R"({"supplierId":"s1","lines":[{"productId":"p1"}],"lines":{"productId":"p2"}})",
        R"({"supplierId":"s1","lines":[1,"p1",null,[{"productId":"p3"}],{"productId":"p2","productId":5}]})",
        R"({"supplierId":"s1","lines":[{"meta":{"productId":"x","quantity":9},"productId":"p1","quantity":4,)"
        R"("quantity":[1],"unitCost":18446744073709551615}]})",
        R"({"refund":{"supplierId":"s9","lines":[{"productId":"p9"}]},"supplierId":"","lines":[{}]})",
        R"({"supplierId":"s1","lines":[{"productId":"p1","quantity":-2.75,"unitCost":-1e300}]})",
        R"({"supplierId":"s1","lines":[{"productId":"p1","quantity":1e400,"unitCost":5}]})",
        R"({"supplierId":"s1","note":[1e400],"lines":[{"productId":"p1","quantity":1,"unitCost":5}]})",
        R"({"lines":[{"productId":"p1","quantity":2,"unitCost":100}]})",
        R"([{"supplierId":"s1"}])",
        R"("s1")",
        R"({"supplierId":"s1","lines":[{"productId":"p1"})",
        R"({"supplierId":"s1"} x)",
        "",
    };
    int index = 0;
    for (const char *payload : payloads) {
        SCOPED_TRACE(payload);
        // Earlier payloads stay in the table, so each gets an id of its own: D1, D2 and so on.
        const std::string id = "D" + std::to_string(++index);
        delivery(id, payload);
        EXPECT_EQ(rowsOf(id), rowsOfParsedDelivery(payload));
    }
}

// A changed delivery's rows follow it, one that stops or starts being a delivery loses or gains
// them, and a removed one leaves none behind; the other deliveries' rows stay as they were.
TEST_F(SupplierDeliverySummaries, followTheHistorysRowThroughChangesAndRemoval)
{
    delivery("D1", R"({"supplierId":"s1","lines":[{"productId":"p1","quantity":2,"unitCost":100}]})");
    delivery("D2", R"({"supplierId":"s2","purchaseOrderId":"po2","lines":[]})", "2026-03-29T10:00:00Z");
    const std::vector<DeliveryRowFigures> second = rowsOf("D2");
    // Without this row the comparison at the end would hold between two empty lists and prove
    // nothing.
    ASSERT_EQ(second.size(), 1U);

    run(R"(UPDATE si_history SET payload = '{"supplierId":"s3","lines":[{"productId":"p4","quantity":5,)"
        R"("unitCost":70}]}' WHERE id = ?)",
        "D1");
    EXPECT_EQ(rowsOf("D1"), (std::vector<DeliveryRowFigures>{{0, "s3", std::nullopt, "p4", 5.0, 70.0}}));
    // Changes the time alone, so the rows must follow occurred_at as well as payload. The
    // sort_time looked up has no trailing Z.
    run("UPDATE si_history SET occurred_at = '2026-01-02T08:00:00Z' WHERE id = ?", "D1");
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM supplier_delivery_lines_summary WHERE sort_time = "
                                "'2026-01-02T08:00:00' AND product_id = 'p4'"),
              1);
    run("UPDATE si_history SET payload = 'dañado' WHERE id = ?", "D1");
    EXPECT_TRUE(rowsOf("D1").empty());
    // The new payload would be a valid delivery, so the type is what keeps rows from appearing.
    run(R"(UPDATE si_history SET payload = '{"supplierId":"s1"}', type = 'sale.recorded' WHERE id = ?)",
        "D1");
    EXPECT_TRUE(rowsOf("D1").empty()) << "a sale is no delivery";
    // The payload stored by the previous update has a supplier and no lines, hence the single row
    // with line -1.
    run("UPDATE si_history SET type = 'supplier.delivery' WHERE id = ?", "D1");
    EXPECT_EQ(rowsOf("D1"),
              (std::vector<DeliveryRowFigures>{{-1, "s1", std::nullopt, std::nullopt, 0.0, 0.0}}));
    run("DELETE FROM si_history WHERE id = ?", "D1");
    // The row left is D2's; a leftover of D1 would raise the count.
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(rowsOf("D2"), second);
}

// A register that kept deliveries before the table existed finds every one of them in it, and so
// does one whose history was made anew by a version that did not keep the table's triggers.
TEST_F(SupplierDeliverySummaries, areFilledFromTheDeliveriesAlreadyStoredOnUpgrade)
{
    delivery("D1", R"({"supplierId":"s1","purchaseOrderId":"po1","lines":[{"productId":"p1","quantity":2,)"
                   R"("unitCost":100},{"productId":"p2","quantity":1.5,"unitCost":80.5}]})");
    delivery("D2", R"({"supplierId":"s2","lines":"ninguna"})", "2026-03-29T10:00:00Z");
    delivery("D3", R"({"lines":[{"productId":"p1","quantity":2,"unitCost":100}]})");
    const std::vector<std::string> keptByTriggers = wholeTable();
    // D1 gives two rows, D2 one because its lines are a text, and D3 none because it names no
    // supplier: 2 + 1 + 0 = 3.
    ASSERT_EQ(keptByTriggers.size(), 3U);

    // A file written before the table existed: neither the table nor its triggers.
    for (const char *trigger : {"_in", "_changed", "_out"}) {
        // There is no IF EXISTS, so renaming a trigger makes this throw instead of quietly leaving
        // it in place.
        registerDb.db().exec(std::string("DROP TRIGGER supplier_delivery_lines_summary") + trigger);
    }
    registerDb.db().exec("DROP TABLE supplier_delivery_lines_summary");
    AppDatabase::migrate(registerDb.db());
    EXPECT_EQ(wholeTable(), keptByTriggers);

    // The history made anew holds only D2: the rows of the deliveries it lost go with them.
    registerDb.historyMadeAnewKeeping("D2");
    AppDatabase::migrate(registerDb.db());
    // Found through the join, so the row must point at D2's place in the new history.
    EXPECT_EQ(rowsOf("D2"),
              (std::vector<DeliveryRowFigures>{{-1, "s2", std::nullopt, std::nullopt, 0.0, 0.0}}));
    EXPECT_EQ(rowCount(), 1);
    // Inserted after the migration, so its rows show that the insert trigger is back and not just
    // the table's contents.
    delivery("D4", R"({"supplierId":"s4","lines":[{"productId":"p1","quantity":1,"unitCost":9}]})");
    EXPECT_EQ(rowsOf("D4"), (std::vector<DeliveryRowFigures>{{0, "s4", std::nullopt, "p1", 1.0, 9.0}}));
}
