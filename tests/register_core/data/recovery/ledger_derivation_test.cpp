/*
 * Checks that stock, shifts and drawer cash can be worked out again from a register's event log
 * alone. A test writes products and kits straight into the tables, records events at chosen times
 * through the fixture, calls derive() once the log is complete, then reads the derived tables with
 * small SQL queries. Order matters twice over: the clock is set before an event is recorded, and
 * the log is walked by sequence, not by time. The failure tests damage or misname one event and
 * expect the whole derivation to be undone. The last test compares full rows with a text fixture.
 */
#include "data/backup/restore_reconcile.h"
#include "data/kits/kit_repository.h"
#include "data/pin/pin_hasher.h"
#include "data/recovery/cloud_recovery.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/errors.h"
#include "support/sale_payloads.h"
#include "support/test_business_settings.h"
#include "support/test_files.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>

namespace {

// A rebuilt database whose log holds this register's own events; the catalogue stands as the
// replay left it.
class LedgerDerivationTest : public ::testing::Test
{
protected:
    // Rice and bean are the two active products each test starts from, with no stock. The kit
    // tables must be migrated before kit() can insert into them.
    LedgerDerivationTest()
    {
        StockSqlite(_db.db(), _db.clock, _db.ids).migrate();
        KitRepository(_db.db()).migrate();
        product("rice");
        product("bean");
    }

    // Writes the row directly, so no event of the product enters the log. Everything but the
    // price, cost and date comes from the id: "rice" gets the code "c-rice" and is its own
    // description. Passing false for `active` gives a product already deactivated when the
    // derivation runs.
    void product(const char *id, bool active = true)
    {
        SQLite::Statement insert(_db.db(),
                                 "INSERT INTO products (id, code, description, normalized_description,"
                                 " price, cost, updated_at, active) VALUES (?, ?, ?, ?, 100, 50, "
                                 "'2026-01-01T00:00:00.000Z', ?)");
        insert.bind(1, id);
        insert.bind(2, std::string("c-") + id);
        insert.bind(3, id);
        insert.bind(4, id);
        insert.bind(5, active ? 1 : 0);
        insert.exec();
    }

    // A kit is a product too, so its product row goes in first. Each call inserts that product
    // again, so a second component for the same kit has to be added with its own SQL, as the mixed
    // day does. The id is joined into the SQL text and must hold no quote.
    void kit(const char *id, const char *component, double quantity)
    {
        product(id);
        _db.db().exec(std::string("INSERT INTO kits (product_id, updated_at) VALUES ('") + id
                      + "', '2026-01-01T00:00:00.000Z')");
        SQLite::Statement insert(
            _db.db(), "INSERT INTO kit_components (kit_id, component_id, quantity) VALUES (?, ?, ?)");
        insert.bind(1, id);
        insert.bind(2, component);
        insert.bind(3, quantity);
        insert.exec();
    }

    // The event takes its time from the clock, so the clock has to be set before recording. Times
    // may go backwards between calls; the log's order is still the order of the calls.
    Event at(const char *iso, EventType type, Json payload)
    {
        _db.clock.set(Timestamp::parseIso(QString::fromLatin1(iso)));
        return _db.record(type, payload);
    }

    // A sale paid wholly in cash, where `cash` is both the payment and the total, so callers pass
    // the sum of their lines. Its time is fixed at 10:00 and its receipt number is the same at
    // each call, so only the sequence and the event id tell two such sales apart.
    Event sale(const char *shift, Json lines, qint64 cash)
    {
        Json payload =
            salePayload("A-000001", std::move(lines), Json::array({salePayment("cash", cash)}), cash);
        payload["shiftId"] = shift;
        return at("2026-03-01T10:00:00.000Z", EventType::saleRecorded, payload);
    }

    // Call it after the events are recorded, since it works from what the log holds at that
    // moment. A failure inside comes out as an exception, which the failure tests catch.
    void derive()
    {
        PinHasher hasher(_db.random, 2);
        deriveLedgers(_db.database, ReplayTools{_db.clock, _db.ids, hasher});
    }

    double stock(const char *id)
    {
        return quantity("SELECT quantity FROM stock WHERE product_id = '" + std::string(id) + "'");
    }

    // Gives 0 when there is no row, so an expected stock of 0 is met both by a row holding 0 and
    // by a product that has no stock row.
    double quantity(const std::string &sql)
    {
        SQLite::Statement query(_db.db(), sql);
        return query.executeStep() ? query.getColumn(0).getDouble() : 0;
    }

    // No row and an SQL NULL both read as "NULL". In SQL one NULL operand turns a whole ||
    // expression into NULL, so queries that join a column that may be empty wrap it in IFNULL.
    std::string text(const std::string &sql)
    {
        SQLite::Statement query(_db.db(), sql);
        return query.executeStep() && !query.getColumn(0).isNull() ? query.getColumn(0).getString() : "NULL";
    }

    TestRegisterDatabase _db;
};

} // namespace

TEST_F(LedgerDerivationTest, stockFollowsSalesVoidsRefundsKitsAndTransfersAtTheirOwnTimes)
{
    kit("pack", "rice", 2);
    product("old", false);
    at("2026-03-01T09:00:00.000Z", EventType::inventoryMovement,
       Json{{"productId", "rice"}, {"type", "in"}, {"quantity", 10}});
    at("2026-03-01T09:00:00.000Z", EventType::inventoryMovement,
       Json{{"productId", "old"}, {"type", "in"}, {"quantity", 5}});
    // Kept because the void below names this sale by its event id.
    const Event kitSale = sale("s1", Json::array({saleLine("pack", "Paquete", 1, 100)}), 100);
    sale("s1", Json::array({saleLine("old", "Viejo", 2, 100)}), 200);
    at("2026-03-01T11:00:00.000Z", EventType::saleVoided, Json{{"saleEventId", kitSale.id().toStdString()}});
    at("2026-03-01T12:00:00.000Z", EventType::saleRefunded,
       Json{{"lines", Json::array({saleLine("bean", "Frijol", 3, 100)})}, {"cashAmount", 300}});
    // The same payload is recorded twice, at 13:00 and at 13:30. The reference names the transfer,
    // so the second event must add nothing although it has its own id and time.
    const Json transferIn{{"productId", "bean"},
                          {"type", "in"},
                          {"quantity", 4},
                          {"reference", "transfer_in:b2:t1"},
                          {"unitCost", 12.6}};
    at("2026-03-01T13:00:00.000Z", EventType::inventoryMovement, transferIn);
    at("2026-03-01T13:30:00.000Z", EventType::inventoryMovement, transferIn);
    at("2026-03-01T14:00:00.000Z", EventType::inventoryMovement,
       Json{{"productId", "bean"}, {"type", "in"}, {"quantity", 0}});

    derive();

    // Rice goes 10 − 2 = 8 and stays there after the void: the void puts one whole pack on the
    // shelf and does not split it back into rice.
    EXPECT_DOUBLE_EQ(stock("rice"), 8) << "the kit took two rice";
    EXPECT_DOUBLE_EQ(stock("pack"), 1) << "its void returned the kit as sold";
    EXPECT_DOUBLE_EQ(stock("old"), 3) << "a product deactivated later still sold";
    EXPECT_DOUBLE_EQ(stock("bean"), 7) << "refund 3, the transfer once, quantity 0 skipped";
    // A reversal's row must carry the reversal's own time. Taking the time of the sale it undoes
    // would give 10:00 here.
    EXPECT_EQ(text("SELECT occurred_at FROM stock_movements WHERE product_id = 'pack' AND type = 'refund'"),
              "2026-03-01T11:00:00.000Z");
    EXPECT_EQ(text("SELECT occurred_at FROM stock_movements WHERE product_id = 'bean' AND type = 'refund'"),
              "2026-03-01T12:00:00.000Z");
}

TEST_F(LedgerDerivationTest, shiftsAndDrawerCashComeBackFromTheirEvents)
{
    at("2026-03-01T08:00:00.000Z", EventType::shiftOpened,
       Json{{"shiftId", "s1"}, {"cashierId", "c1"}, {"cashierName", "Ana"}, {"openingFloat", 1000}});
    sale("s1", Json::array({saleLine("rice", "Arroz", 1, 500)}), 500);
    at("2026-03-01T10:10:00.000Z", EventType::registerCashMovement,
       Json{{"shiftId", "s1"}, {"type", "withdrawal"}, {"amount", 200}, {"reason", "gasto"}});
    at("2026-03-01T10:20:00.000Z", EventType::registerCashMovement,
       Json{{"shiftId", "s1"},
            {"type", "deposit"},
            {"amount", 5000},
            {"currency", "USD"},
            {"reason", "cambio"}});
    // Credit payments and refunds carry no shift id in these events, so their cash falls to the
    // shift open at that point of the log: s1 here, and s2 for the payment of 50 at 12:30.
    at("2026-03-01T10:30:00.000Z", EventType::creditPayment, Json{{"amount", 300}});
    at("2026-03-01T10:40:00.000Z", EventType::saleRefunded, Json{{"cashAmount", 100}});
    at("2026-03-01T11:00:00.000Z", EventType::shiftClosed, Json{{"shiftId", "s1"}, {"countedCash", 1450}});
    // s2 has no closing event. The opening of s3 has to end it, at s3's opening time, with the
    // expected cash it had reached: 700 + 50 = 750.
    at("2026-03-01T12:00:00.000Z", EventType::shiftOpened, Json{{"shiftId", "s2"}, {"openingFloat", 700}});
    at("2026-03-01T12:30:00.000Z", EventType::creditPayment, Json{{"amount", 50}});
    at("2026-03-01T13:00:00.000Z", EventType::shiftOpened, Json{{"shiftId", "s3"}, {"openingFloat", 400}});

    derive();

    EXPECT_EQ(
        text("SELECT expected_cash || '/' || difference || '/' || closed_at FROM shifts WHERE id = 's1'"),
        "1500/-50/2026-03-01T11:00:00.000Z")
        << "float 1000 + sale 500 − withdrawal 200 + credit 300 − refund 100; dollars leave it alone";
    // The deposit keeps its own currency and amount as a movement row, while the expected cash of
    // s1 above stays free of it.
    EXPECT_EQ(text("SELECT currency || '/' || amount FROM cash_movements WHERE type = 'deposit'"),
              "USD/5000");
    EXPECT_EQ(
        text("SELECT expected_cash || '/' || closed_at || '/' || recovered FROM shifts WHERE id = 's2'"),
        "750/2026-03-01T13:00:00.000Z/1");
    // s3 is still open when the log ends, so closed_at is NULL and IFNULL keeps the joined text
    // readable. Its total is just the opening float.
    EXPECT_EQ(text("SELECT cash_total || '/' || IFNULL(closed_at, 'abierto') || '/' || recovered FROM shifts"
                   " WHERE id = 's3'"),
              "400/abierto/1");
}

TEST_F(LedgerDerivationTest, aVoidUndoesOnlyASaleTheLogHoldsBeforeIt)
{
    at("2026-03-01T08:00:00.000Z", EventType::shiftOpened, Json{{"shiftId", "s1"}, {"openingFloat", 100}});
    const Event before = sale("s1", Json::array({saleLine("rice", "Arroz", 1, 100)}), 100);
    at("2026-03-01T10:30:00.000Z", EventType::saleVoided, Json{{"saleEventId", before.id().toStdString()}});
    const Event later = sale("s1", Json::array({saleLine("bean", "Frijol", 2, 100)}), 200);
    const Event voidsLater = at("2026-03-01T10:40:00.000Z", EventType::saleVoided,
                                Json{{"saleEventId", later.id().toStdString()}});
    // The log's order is its sequence: the void of `later` now comes first.
    SQLite::Statement swap(_db.db(), "UPDATE events SET sequence = CASE id WHEN ? THEN ? ELSE ? END"
                                     " WHERE id IN (?, ?)");
    // If the sale had sequence n and its void n + 1, the sale now takes n + 1 and the void takes
    // n. Their times are left alone, so a walk ordered by time would still meet the sale first and
    // bean would end at 0 instead of −2.
    swap.bind(1, later.id().toStdString());
    swap.bind(2, static_cast<int64_t>(voidsLater.sequence()));
    swap.bind(3, static_cast<int64_t>(later.sequence()));
    swap.bind(4, later.id().toStdString());
    swap.bind(5, voidsLater.id().toStdString());
    swap.exec();
    const Event payment = at("2026-03-01T10:50:00.000Z", EventType::creditPayment, Json{{"amount", 50}});
    // The id exists in the log but belongs to a credit payment, so finding the event is not
    // enough: a void may only undo a sale.
    at("2026-03-01T10:55:00.000Z", EventType::saleVoided, Json{{"saleEventId", payment.id().toStdString()}});
    at("2026-03-01T11:00:00.000Z", EventType::shiftClosed, Json{{"shiftId", "s1"}, {"countedCash", 350}});

    derive();

    EXPECT_DOUBLE_EQ(stock("rice"), 0) << "sold, then voided";
    // Stock may go below zero: two beans were sold with none received, and the shortfall is kept
    // rather than cut to 0.
    EXPECT_DOUBLE_EQ(stock("bean"), -2) << "its void came before it";
    EXPECT_EQ(text("SELECT expected_cash || '/' || difference FROM shifts WHERE id = 's1'"), "350/0")
        << "float 100 + sales 300 − the one void 100 + credit 50; a void naming a payment moves nothing";
}

TEST_F(LedgerDerivationTest, anUnknownMovementTypeFailsNamingTheEventAndWritesNothing)
{
    at("2026-03-01T09:00:00.000Z", EventType::inventoryMovement,
       Json{{"productId", "rice"}, {"type", "in"}, {"quantity", 10}});
    const Event wrong = at("2026-03-01T09:30:00.000Z", EventType::inventoryMovement,
                           Json{{"productId", "rice"}, {"type", "teleport"}, {"quantity", 1}});

    try {
        derive();
        // FAIL() returns from the test without throwing, so the catch below does not take it for
        // the expected error.
        FAIL() << "an unknown movement type was accepted";
    } catch (const std::exception &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(wrong.id(), Qt::CaseInsensitive))
            << error.what();
    }
    // The first movement, 10 rice in, is valid and comes before the wrong one. Finding 0 shows
    // that it was undone along with the rest.
    EXPECT_DOUBLE_EQ(stock("rice"), 0);
}

TEST_F(LedgerDerivationTest, aRowThatDoesNotReadAsAnEventFailsNamingItAndWritesNothing)
{
    at("2026-03-01T09:00:00.000Z", EventType::inventoryMovement,
       Json{{"productId", "rice"}, {"type", "in"}, {"quantity", 10}});
    const Event broken = at("2026-03-01T09:30:00.000Z", EventType::inventoryMovement,
                            Json{{"productId", "rice"}, {"type", "in"}, {"quantity", 1}});
    // One way to damage an event: the column to overwrite, the text put there, and the reason the
    // error message must give for it.
    struct Row
    {
        const char *column;
        const char *value;
        const char *reason;
    };
    const Row rows[] = {
        {"payload", "{\"productId\":", "El texto no es JSON válido"},
        {"payload", "[1]", "el contenido no es un objeto"},
        {"type", "inventory.teleported", "Tipo de evento desconocido: «inventory.teleported»"},
        {"occurred_at", "ayer", "La fecha «ayer» no es válida"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reason);
        // The good value is kept and put back at the end of each round, so each case has exactly
        // one damaged column and its message cannot come from the case before.
        const std::string was = text(std::string("SELECT ") + row.column + " FROM events WHERE id = '"
                                     + broken.id().toStdString() + "'");
        // The value is bound, but a column name cannot be a bound parameter, so it is joined into
        // the SQL from the fixed table above.
        const auto put = [&](const std::string &value) {
            SQLite::Statement update(_db.db(),
                                     std::string("UPDATE events SET ") + row.column + " = ? WHERE id = ?");
            update.bind(1, value);
            update.bind(2, broken.id().toStdString());
            update.exec();
        };
        put(row.value);
        try {
            derive();
            // ADD_FAILURE lets the loop go on, so the row is still repaired and the remaining
            // cases still run; FAIL() would leave the test here.
            ADD_FAILURE() << "an unreadable row was walked past";
        } catch (const StateError &error) {
            EXPECT_EQ(error.userMessage(), QStringLiteral("No se pudo leer el evento %1: %2.")
                                               .arg(broken.id(), QString::fromUtf8(row.reason)));
        }
        // The event before the damaged one reads well and would have written a movement, so a
        // count of 0 proves that nothing is kept from a partial walk.
        EXPECT_EQ(quantity("SELECT COUNT(*) FROM stock_movements"), 0);
        put(was);
    }
}

TEST_F(LedgerDerivationTest, textThatIsNotUtf8ReadsWithReplacementCharactersLikeEveryOtherReaderOfTheLog)
{
    const Event movement =
        at("2026-03-01T10:00:00.000Z", EventType::registerCashMovement,
           Json{{"shiftId", "s1"}, {"type", "withdrawal"}, {"amount", 200}, {"reason", "gasto"}});
    SQLite::Statement spoil(_db.db(),
                            "UPDATE events SET payload = replace(payload, 'gasto', ?) WHERE id = ?");
    // The byte FF cannot occur in valid UTF-8. It is put into the stored payload after recording,
    // so the event itself is written normally and only its reading meets the bad byte.
    spoil.bind(1, std::string("gasto \xff"));
    spoil.bind(2, movement.id().toStdString());
    spoil.exec();

    derive();

    // The three bytes are U+FFFD in UTF-8: one replacement character for the one bad byte, with
    // the text before it intact. No event opens s1 in this log, yet the movement keeps its row.
    EXPECT_EQ(text("SELECT reason FROM cash_movements"), "gasto \xef\xbf\xbd");
}

namespace {

// The parameter says whether the business keeps stock; each test runs once with the inventory
// module on and once with it off.
class LedgerDerivationStockSwitch : public LedgerDerivationTest, public ::testing::WithParamInterface<bool>
{
};

} // namespace

TEST_P(LedgerDerivationStockSwitch, aBusinessWithoutStockKeepsOnlyItsMovementsAndTransfersButAllItsCash)
{
    const bool stockKept = GetParam();
    TestBusinessSettings business(_db);
    business.settings.saveBusinessName(QStringLiteral("Abarrotes Lupita"));
    business.settings.saveBusinessType(BusinessType::grocery);
    // The settings must be saved before derive(), which has to find the inventory switch in the
    // database. Shifts stay on in both runs, so the cash figures can be compared under one
    // expectation.
    business.settings.saveModules(
        {.inventory = stockKept, .shifts = true, .customers = std::nullopt, .suppliers = std::nullopt});
    at("2026-03-01T08:00:00.000Z", EventType::shiftOpened, Json{{"shiftId", "s1"}, {"openingFloat", 100}});
    at("2026-03-01T09:00:00.000Z", EventType::inventoryMovement,
       Json{{"productId", "rice"}, {"type", "in"}, {"quantity", 10}});
    sale("s1", Json::array({saleLine("rice", "Arroz", 3, 100)}), 300);
    const Event voided = sale("s1", Json::array({saleLine("rice", "Arroz", 1, 100)}), 100);
    at("2026-03-01T11:00:00.000Z", EventType::saleVoided, Json{{"saleEventId", voided.id().toStdString()}});
    at("2026-03-01T12:00:00.000Z", EventType::saleRefunded,
       Json{{"lines", Json::array({saleLine("bean", "Frijol", 2, 100)})}, {"cashAmount", 200}});
    at("2026-03-01T13:00:00.000Z", EventType::inventoryMovement,
       Json{{"productId", "bean"}, {"type", "in"}, {"quantity", 4}, {"reference", "transfer_in:b2:t1"}});
    at("2026-03-01T14:00:00.000Z", EventType::shiftClosed, Json{{"shiftId", "s1"}, {"countedCash", 200}});

    derive();

    // With stock kept, rice is 10 − 3 − 1 + 1 = 7. Without it, sales and voids leave the shelves
    // alone and only the recorded movement of 10 counts.
    EXPECT_DOUBLE_EQ(stock("rice"), stockKept ? 7 : 10) << "three sold, one sold and voided";
    EXPECT_DOUBLE_EQ(stock("bean"), stockKept ? 6 : 4) << "two refunded, four received";
    // The four rows are two sales, the void, which is written as type 'refund', and the refund
    // itself.
    EXPECT_EQ(quantity("SELECT COUNT(*) FROM stock_movements WHERE type IN ('sale', 'refund')"),
              stockKept ? 4 : 0);
    EXPECT_EQ(text("SELECT expected_cash || '/' || difference FROM shifts WHERE id = 's1'"), "200/0")
        << "float 100 + sales 400 − void 100 − refund 200, whatever the stock switch says";
}

INSTANTIATE_TEST_SUITE_P(StockSwitch, LedgerDerivationStockSwitch, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &kept) {
                             // The suffix becomes part of the test's name, where GoogleTest takes
                             // only letters, digits and underscores, and it must differ between
                             // the two values.
                             return kept.param ? std::string("stockKept") : std::string("noStock");
                         });

namespace {

// Every row of a derived table, column by column in SQLite's own quoting, in the order written.
std::string derivedRows(SQLite::Database &db, const std::string &table, const std::string &order)
{
    // The columns are read from the table itself, so a column added later appears in the output
    // and the kept text has to be updated with it. A table that does not exist gives no columns,
    // and the query below then throws for bad syntax.
    std::string columns;
    SQLite::Statement info(db, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
    info.bind(1, table);
    while (info.executeStep()) {
        // For columns id and amount this builds quote(id) || '|' || quote(amount). quote() writes
        // NULL as a word, so one empty column does not turn the whole row into NULL, and the text
        // '5' stays apart from the number 5.
        columns += (columns.empty() ? "quote(" : " || '|' || quote(") + info.getColumn(0).getString() + ")";
    }
    std::string rows = "-- " + table + "\n";
    SQLite::Statement query(db, "SELECT " + columns + " FROM " + table + " ORDER BY " + order);
    while (query.executeStep()) {
        rows += query.getColumn(0).getString() + "\n";
    }
    return rows;
}

} // namespace

// A day with every kind of event the walk handles, and the ones it passes over, derived into the
// very rows kept beside this test: ids, times, balances, costs and drawer figures alike.
TEST_F(LedgerDerivationTest, aMixedDayDerivesTheRowsKeptBesideThisTest)
{
    kit("pack", "rice", 2);
    product("old", false);
    // Added by hand because kit() would insert the product "pack" a second time. One pack now
    // takes 2 rice and 0.5 bean.
    _db.db().exec("INSERT INTO kit_components (kit_id, component_id, quantity) VALUES ('pack', 'bean', 0.5)");
    at("2026-03-01T07:00:00.000Z", EventType::shiftOpened,
       Json{{"shiftId", "s1"}, {"cashierId", "c1"}, {"cashierName", "Ana"}, {"openingFloat", 1000}});
    at("2026-03-01T07:10:00.000Z", EventType::inventoryMovement,
       Json{{"productId", "rice"},
            {"type", "in"},
            {"quantity", 20},
            {"unitCost", 40},
            {"reference", "purchase"}});
    // A second receipt of rice at another cost, 10 at 61 after 20 at 40, so the cost rows depend
    // on how receipts at different prices are combined.
    at("2026-03-01T07:20:00.000Z", EventType::inventoryMovement,
       Json{{"productId", "rice"}, {"type", "in"}, {"quantity", 10}, {"unitCost", 61}});
    at("2026-03-01T07:30:00.000Z", EventType::inventoryMovement,
       Json{{"productId", "bean"},
            {"type", "in"},
            {"quantity", 6},
            {"reference", "transfer_in:b2:t1"},
            {"unitCost", 33}});
    at("2026-03-01T07:40:00.000Z", EventType::inventoryMovement,
       Json{{"productId", "bean"}, {"type", "transfer"}, {"quantity", 2}, {"reference", "transfer:b3:t2"}});
    at("2026-03-01T07:50:00.000Z", EventType::inventoryMovement,
       Json{{"productId", "old"}, {"type", "adjustment"}, {"quantity", 9}, {"reference", "physical_count"}});
    at("2026-03-01T07:55:00.000Z", EventType::inventoryMovement,
       Json{{"productId", "rice"}, {"type", "shrinkage"}, {"quantity", 1.5}, {"reference", "damaged"}});
    // No product "ghost" exists in the catalogue. The same id comes back in a sale and in a refund
    // below, so all three paths meet a product they cannot find.
    at("2026-03-01T07:56:00.000Z", EventType::inventoryMovement,
       Json{{"productId", "ghost"}, {"type", "in"}, {"quantity", 3}});
    // The lambda runs at once and lets the shift id be added to the payload before recording. The
    // total is 2 × 300 + 0.25 × 100 = 625; the rice is sold both inside the packs and on its own
    // line.
    const Event kitSale = at("2026-03-01T08:00:00.000Z", EventType::saleRecorded, [] {
        Json payload = salePayload(
            "A-000001",
            Json::array({saleLine("pack", "Paquete", 2, 300), saleLine("rice", "Arroz", 0.25, 100)}),
            Json::array({salePayment("cash", 700)}), 625);
        payload["shiftId"] = "s1";
        return payload;
    }());
    // Dollars and a card pay this sale, so neither payment is cash in the register's own currency.
    // Its lines mix a deactivated product, an unknown one and a quantity of 0, for a total of 3 ×
    // 100 + 50 = 350.
    at("2026-03-01T08:10:00.000Z", EventType::saleRecorded, [] {
        Json dollars = salePayment("cash", 1000);
        dollars["currency"] = "USD";
        Json payload =
            salePayload("A-000002",
                        Json::array({saleLine("old", "Viejo", 3, 100), saleLine("ghost", "Nada", 1, 50),
                                     saleLine("bean", "Frijol", 0, 100)}),
                        Json::array({dollars, salePayment("card", 50)}), 350);
        payload["shiftId"] = "s1";
        payload["change"] = 650;
        return payload;
    }());
    at("2026-03-01T08:20:00.000Z", EventType::saleVoided, Json{{"saleEventId", kitSale.id().toStdString()}});
    // This void names an id that no event has; the walk has to pass over it without failing.
    at("2026-03-01T08:25:00.000Z", EventType::saleVoided, Json{{"saleEventId", "nobody"}});
    at("2026-03-01T08:30:00.000Z", EventType::saleRefunded,
       Json{{"lines", Json::array({saleLine("old", "Viejo", 1, 100), saleLine("ghost", "Nada", 1, 50)})},
            {"cashAmount", 100}});
    const Event withdrawal = at("2026-03-01T08:40:00.000Z", EventType::registerCashMovement,
                                Json{{"shiftId", "s1"},
                                     {"type", "withdrawal"},
                                     {"amount", 150},
                                     {"reason", "gasto"},
                                     {"reference", "Proveedor"}});
    // A cancelled withdrawal is a deposit of the same amount that names the first event in
    // voidsEventId. Both events stay in the log.
    at("2026-03-01T08:45:00.000Z", EventType::registerCashMovement,
       Json{{"shiftId", "s1"},
            {"type", "deposit"},
            {"amount", 150},
            {"reason", "error"},
            {"voidsEventId", withdrawal.id().toStdString()}});
    at("2026-03-01T08:50:00.000Z", EventType::registerCashMovement,
       Json{{"shiftId", "s1"}, {"type", "deposit"}, {"amount", 20}, {"currency", "USD"}});
    at("2026-03-01T08:55:00.000Z", EventType::creditPayment, Json{{"amount", 80}, {"method", "cash"}});
    // The same kind of event as the one before but paid by card, so the pair shows whether the
    // payment method decides what reaches the drawer.
    at("2026-03-01T08:56:00.000Z", EventType::creditPayment, Json{{"amount", 90}, {"method", "card"}});
    at("2026-03-01T09:00:00.000Z", EventType::shiftClosed, Json{{"shiftId", "s1"}, {"countedCash", 1500}});
    at("2026-03-01T10:00:00.000Z", EventType::shiftOpened, Json{{"shiftId", "s2"}, {"openingFloat", 300}});
    // The helper records at 10:00, the very time s2 opened, so only the sequence puts the sale
    // after the opening.
    sale("s2", Json::array({saleLine("rice", "Arroz", 4, 100)}), 400);
    // Unlike the close of s1, this one carries its own expectedCash, equal to 300 + 400 = 700;
    // with 650 counted the drawer is 50 short.
    at("2026-03-01T11:00:00.000Z", EventType::shiftClosed,
       Json{{"shiftId", "s2"}, {"countedCash", 650}, {"expectedCash", 700}});
    at("2026-03-01T12:00:00.000Z", EventType::shiftOpened, Json{{"shiftId", "s3"}, {"openingFloat", 200}});
    at("2026-03-01T12:30:00.000Z", EventType::creditPayment, Json{{"amount", 25}});
    at("2026-03-01T13:00:00.000Z", EventType::shiftOpened, Json{{"shiftId", "s4"}, {"openingFloat", 500}});
    // Repeats the reference of the transfer received at 07:30, hours and many events later, so the
    // check for repeats cannot look only at neighbouring events.
    at("2026-03-01T13:10:00.000Z", EventType::inventoryMovement,
       Json{{"productId", "bean"}, {"type", "in"}, {"quantity", 6}, {"reference", "transfer_in:b2:t1"}});

    derive();

    std::string derived;
    // Tables with one row per product are sorted by product id. The others go by rowid, which
    // makes the order in which rows were written part of what is compared.
    for (const auto &[table, order] :
         {std::pair{"stock", "product_id"}, std::pair{"stock_movements", "rowid"},
          std::pair{"stock_costs", "product_id"}, std::pair{"stock_lots", "rowid"},
          std::pair{"shifts", "rowid"}, std::pair{"cash_movements", "rowid"}}) {
        derived += derivedRows(_db.db(), table, order);
    }
    // The comparison is on the exact text. Adding, removing or moving an event in this test can
    // change ids, balances and times in many rows at once, so the fixture must be changed together
    // with the events.
    EXPECT_EQ(derived,
              testFileBytes(QStringLiteral("register_core/data/recovery/fixtures/derived_ledgers.txt"))
                  .toStdString());
}
