/*
 * Exercises the sale history end to end: payloads are recorded as events in a temporary register
 * database under a settable clock, then read back through the repository by id, by search or by
 * receipt number. The fixture shares one database, one clock and one repository, so a test sets
 * the clock first and records afterwards, and the recorded times decide the newest-first order the
 * expectations rely on. Later tests step around the recorder and write rows with plain SQL, to
 * cover files and rows that lack the separate receipt number.
 */
#include "data/history/sale_history_repository.h"

#include "data/history/find_sale.h"
#include "domain/base/errors.h"
#include "support/local_zone.h"
#include "support/sale_payloads.h"
#include "support/test_register_database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

class SaleHistory : public ::testing::Test
{
protected:
    // The clock has to be set before recording, because the event takes its time from it. The text
    // has no offset and is read in the fixture's zone, so 09:00 here is 15:00 UTC in the March
    // dates used below. The returned event id is what byId and the reversals refer to.
    QString sale(const char *local, const Json &payload)
    {
        registerDb.clock.set(Timestamp::parseIso(QString::fromLatin1(local)));
        return registerDb.record(EventType::saleRecorded, payload).id();
    }

    // One line of quantity 1 priced at the total and paid in cash, so the line, the payment and
    // the sale agree. Amounts are in cents: 1250 is 12.50.
    QString simpleSale(const char *local, const char *receipt, const char *description, qint64 total)
    {
        return sale(local, salePayload(receipt, Json::array({saleLine("p1", description, 1.0, total)}),
                                       Json::array({salePayment("cash", total)}), total));
    }

    // Voids and refunds are events of their own; they reach their sale only through the
    // saleEventId in the payload, not through the time or order of recording.
    void reverse(EventType type, const char *local, const Json &payload)
    {
        registerDb.clock.set(Timestamp::parseIso(QString::fromLatin1(local)));
        registerDb.record(type, payload);
    }

    // Keeps the order in which search returned the sales, so comparing the list checks the sorting
    // as well as the selection.
    QStringList receipts(const SaleHistoryQuery &query)
    {
        QStringList found;
        for (const SaleRecord &record : history.search(query)) {
            found.append(record.receiptNumber);
        }
        return found;
    }

    // Members are built in this order and destroyed in reverse. The zone must be in force before
    // any local time is parsed, and the history is built from the database, the recorder and the
    // hooks, so it has to come last.
    LocalZone zone{"America/Mexico_City"};
    TestRegisterDatabase registerDb;
    // Only the customer name lookup is supplied. It knows the single id k1 and answers nullopt for
    // others; the accents in the name matter to the search for "nunez" further down.
    SaleHistoryHooks hooks{nullptr, nullptr,
                           [](const QString &id) {
                               return id == QStringLiteral("k1") ? std::optional(QStringLiteral("Rosa Núñez"))
                                                                 : std::nullopt;
                           },
                           nullptr};
    SaleHistoryRepository history{registerDb.database, registerDb.recorder(), nullptr, QStringLiteral("MXN"),
                                  hooks};
};

} // namespace

TEST_F(SaleHistory, readsEverythingTheSaleRecorded)
{
    // The first line nets 2 x 1500 - 100 = 2900. The second has a fractional price of 799.6, which
    // must be read as 800, and no discount key, which must be read as 0. Together they make the
    // 3700 total.
    Json payload =
        salePayload("A-7",
                    Json::array({saleLine("p1", "Café de olla", 2.0, 1500, 100), Json{{"productId", "p2"},
                                                                                      {"description", "Pan"},
                                                                                      {"quantity", 1.0},
                                                                                      {"unitPrice", 799.6},
                                                                                      {"promotion", "2x1"}}}),
                    Json::array({salePayment("credit", 1000), salePayment("card", 0),
                                 Json{{"method", "cash"}, {"amount", 2000}, {"reference", "r"}}}),
                    3700);
    payload["shiftId"] = "sh1";
    payload["customerId"] = "k1";
    payload["note"] = "para llevar";
    payload["ticketDiscount"] = 100;
    payload["rounding"] = -20;
    payload["change"] = 300;
    const QString id = sale("2025-03-15T13:40:00", payload);

    const std::optional<SaleRecord> record = history.byId(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->receiptNumber, QStringLiteral("A-7"));
    EXPECT_EQ(record->occurredAt.toString(Qt::ISODate), QStringLiteral("2025-03-15T13:40:00"));
    ASSERT_EQ(record->lines.size(), 2u);
    EXPECT_EQ(record->lines[0].amount(), 2900);
    EXPECT_EQ(record->lines[1].unitPrice, 800);
    EXPECT_EQ(record->lines[1].discount, 0);
    EXPECT_EQ(record->lines[1].promotion, QStringLiteral("2x1"));
    // The card payment of 0 is dropped, so the cash payment moves from position 2 to 1 and its
    // reference is found there.
    ASSERT_EQ(record->payments.size(), 2u) << "a payment of 0 is left out";
    EXPECT_EQ(record->payments[1].reference, QStringLiteral("r"));
    // Taken from the payment whose method is credit, not from a key of its own in the payload.
    EXPECT_EQ(record->creditPortion, 1000);
    EXPECT_EQ(record->customerName, QStringLiteral("Rosa Núñez"));
    EXPECT_EQ(record->shiftId, QStringLiteral("sh1"));
    EXPECT_EQ(record->note, QStringLiteral("para llevar"));
    EXPECT_EQ(record->ticketDiscount, 100);
    EXPECT_EQ(record->rounding, -20);
    EXPECT_EQ(record->change, 300);
    // The whole original document is kept beside the parsed fields, so keys that are not broken
    // out remain available.
    EXPECT_EQ(record->payload, payload);
    EXPECT_FALSE(history.byId(QStringLiteral("nope")));
}

TEST_F(SaleHistory, aSaleItCannotReadFailsWithTheKeyNamed)
{
    // The line has a productId but no description. Recording accepts it all the same; the failure
    // appears only on reading.
    const Json broken{
        {"receiptNumber", "A-1"}, {"lines", Json::array({Json{{"productId", "p1"}}})}, {"total", 5}};
    const QString id = sale("2025-03-15T10:00:00", broken);
    try {
        history.byId(id);
        FAIL() << "a line without its description was read";
    } catch (const TypeError &error) {
        EXPECT_EQ(error.key(), QStringLiteral("description"));
    }
    // One unreadable sale makes the whole search throw rather than being skipped silently, so a
    // caller must be ready for TypeError even with an empty query.
    EXPECT_THROW(history.search({}), TypeError);
}

TEST_F(SaleHistory, searchWithoutFiltersReturnsTheNewestLimitSales)
{
    simpleSale("2025-03-14T09:00:00", "A-1", "Leche", 100);
    simpleSale("2025-03-15T09:00:00", "A-2", "Leche", 100);
    simpleSale("2025-03-16T09:00:00", "A-3", "Leche", 100);
    // The query fields are, in order, text, earliest time, shift, the most sales to return and the
    // most sales to scan. With a limit of 2 the oldest of the three drops out.
    EXPECT_EQ(receipts({QString(), std::nullopt, std::nullopt, 2, 2000}), QStringList({"A-3", "A-2"}));
    // The earliest time is inclusive: A-2 was recorded at exactly 09:00 on that day and stays in
    // the result, while A-1 from the day before does not.
    EXPECT_EQ(receipts({QString(), Timestamp::parseIso(QStringLiteral("2025-03-15T09:00:00")), std::nullopt,
                        10, 10}),
              QStringList({"A-3", "A-2"}));
}

TEST_F(SaleHistory, everyWordMustMatchTextDateOrAmount)
{
    // The amounts 1250 and 125000 are chosen to look alike once written out, as 12.50 and
    // 1,250.00, so an amount search must tell them apart.
    simpleSale("2025-03-15T13:40:00", "A-1", "Coca Cola 600 ml", 1250);
    simpleSale("2025-03-16T09:05:00", "A-2", "Coca Light", 125000);
    simpleSale("2025-03-15T18:00:00", "A-3", "Café de olla", 4000);
    Json customerSale = salePayload("A-4", Json::array({saleLine("p9", "Pan", 1.0, 700)}),
                                    Json::array({salePayment("credit", 700)}), 700);
    customerSale["customerId"] = "k1";
    sale("2025-03-17T08:00:00", customerSale);

    struct Row
    {
        const char *query;
        QStringList expected;
    };
    // Words are split on spaces, a doubled space adds no empty word, and each word may match a
    // different field. "coca 15/03" takes the text of A-1 and its date: A-2 has the text but falls
    // on 16/03, and A-3 has the date but not the text. Case and accents are ignored, a currency
    // sign and thousands comma are accepted, and a customer is found by name or by id. "coca
    // sprite" finds nothing because one word fails.
    const Row rows[] = {
        {"12.50", {"A-1"}},      {"$1,250", {"A-2"}},      {"cafe", {"A-3"}},       {"CAFÉ  olla", {"A-3"}},
        {"coca 15/03", {"A-1"}}, {"coca", {"A-2", "A-1"}}, {"2025-03-16", {"A-2"}}, {"13:40", {"A-1"}},
        {"nunez", {"A-4"}},      {"k1", {"A-4"}},          {"a-3", {"A-3"}},        {"coca sprite", {}},
        {"40.00", {"A-3"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.query);
        EXPECT_EQ(receipts({QString::fromUtf8(row.query), std::nullopt, std::nullopt, 100, 2000}),
                  row.expected);
    }
}

TEST_F(SaleHistory, aShiftFilterSkipsOtherShiftsButTheyCountTowardsTheScan)
{
    // Shifts alternate, so from newest to oldest the sales are other, mine, other, mine. The clock
    // moves a minute each time to keep that order unambiguous.
    for (int index = 0; index < 4; ++index) {
        Json payload = salePayload(index % 2 == 0 ? "mine" : "other", Json::array(), Json::array(), 100);
        payload["shiftId"] = index % 2 == 0 ? "s1" : "s2";
        registerDb.clock.advanceSeconds(60);
        registerDb.record(EventType::saleRecorded, payload);
    }
    EXPECT_EQ(receipts({QString(), std::nullopt, QStringLiteral("s1"), 100, 2000}).size(), 2);
    // A scan of 3 covers other, mine, other and stops before the oldest sale of s1, leaving one
    // match. Sales of another shift therefore use up the scan but not the result limit.
    EXPECT_EQ(receipts({QString(), std::nullopt, QStringLiteral("s1"), 100, 3}).size(), 1);
    EXPECT_EQ(receipts({QString(), std::nullopt, QStringLiteral("s1"), 1, 2000}).size(), 1);
}

TEST_F(SaleHistory, joinsTheFirstVoidAndEveryRefund)
{
    const QString voided = simpleSale("2025-03-15T10:00:00", "A-1", "Leche", 100);
    const QString refunded = simpleSale("2025-03-15T10:01:00", "A-2", "Leche", 1300);
    reverse(EventType::saleVoided, "2025-03-15T11:00:00",
            Json{{"saleEventId", voided.toStdString()}, {"reason", "error"}});
    // A second void of the same sale, an hour later. The record must keep the time and reason of
    // the first one.
    reverse(EventType::saleVoided, "2025-03-15T12:00:00",
            Json{{"saleEventId", voided.toStdString()}, {"reason", "otra vez"}});
    reverse(EventType::saleRefunded, "2025-03-15T11:30:00",
            Json{{"saleEventId", refunded.toStdString()},
                 {"lines", Json::array({Json{{"productId", "p1"}, {"quantity", 1.0}, {"amount", 800}}})},
                 {"creditAmount", 300}});
    // This refund names no sale. It must be attached to none and must not upset the reading of the
    // others.
    reverse(EventType::saleRefunded, "2025-03-15T11:40:00", Json{{"lines", Json::array()}});

    const SaleRecord first = *history.byId(voided);
    EXPECT_EQ(first.voidedAt->toString(Qt::ISODate), QStringLiteral("2025-03-15T11:00:00"));
    EXPECT_EQ(first.voidReason, QStringLiteral("error"));
    const SaleRecord second = *history.byId(refunded);
    ASSERT_EQ(second.refunds.size(), 1u);
    EXPECT_EQ(second.refunds[0].creditAmount, 300);
    // The payload carries only the 800 of the line and the 300 returned to credit; the cash part
    // is derived as 800 - 300 = 500.
    EXPECT_EQ(second.refunds[0].cashAmount, 500);
    EXPECT_EQ(second.refunds[0].total(), 800);
    EXPECT_FALSE(second.refunds[0].reason);
    // search has to join the reversals just as byId does. The refunded sale is a minute newer, so
    // it comes first and the voided one second.
    const std::vector<SaleRecord> listed = history.search({});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].voidReason, QStringLiteral("error"));
    EXPECT_EQ(listed[0].refunds.size(), 1u);
}

TEST_F(SaleHistory, findsASaleByIdOrByItsExactReceiptNumber)
{
    const QString first = simpleSale("2025-03-15T10:00:00", "A-1", "Leche", 100);
    simpleSale("2025-03-15T10:01:00", "A-12", "Leche", 100);
    // With an id given, the receipt number is not needed, and the other way round. A-12 is newer
    // and begins with A-1, so a prefix match would return the wrong sale; with neither key the
    // answer is empty.
    EXPECT_EQ(findSale(history, first, std::nullopt)->receiptNumber, QStringLiteral("A-1"));
    EXPECT_EQ(findSale(history, std::nullopt, QStringLiteral("A-1"))->id, first);
    EXPECT_FALSE(findSale(history, std::nullopt, QStringLiteral("A-9")));
    EXPECT_FALSE(findSale(history, std::nullopt, std::nullopt));
}

// Newer receipts that contain the number sought, or share it, must not hide or replace the newest
// exact one; the lookup only reaches back over the given number of newest sales.
TEST_F(SaleHistory, findsTheNewestExactReceiptAmongTheRecentSales)
{
    const QString wanted = simpleSale("2025-03-15T09:00:00", "A-1", "Leche", 100);
    // These receipts begin with the number sought and also carry "A-1" as their product
    // description, so a general text search would hit all six before reaching the wanted sale.
    for (const char *receipt : {"A-10", "A-11", "A-12", "A-13", "A-14", "A-15"}) {
        simpleSale("2025-03-15T09:05:00", receipt, "A-1", 100);
    }
    simpleSale("2025-03-15T09:10:00", "B-2", "Pan", 100);
    // Same receipt number and same instant as the sale before it; the one recorded last must win
    // the tie.
    const QString lastB2 = simpleSale("2025-03-15T09:10:00", "B-2", "Pan", 100);

    const struct
    {
        const char *receipt;
        int recentSales;
        std::optional<QString> expected;
    } cases[] = {
        {"A-1", 20000, wanted},   {"A-1", 9, wanted},           {"A-1", 8, std::nullopt},
        {"B-2", 1, lastB2},       {"a-1", 20000, std::nullopt}, {"A-", 20000, std::nullopt},
        {"B-2", 0, std::nullopt},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(QStringLiteral("%1 within %2")
                         .arg(QString::fromLatin1(row.receipt))
                         .arg(row.recentSales)
                         .toStdString());
        const std::optional<SaleRecord> found =
            history.byReceiptNumber(QString::fromLatin1(row.receipt), row.recentSales);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, row.expected);
    }
}

namespace {

// A sale as a road other than this register's recording writes it (a recovery, an older program):
// no receipt number beside the payload.
void insertSaleRow(SQLite::Database &db, const char *id, int sequence, const char *utc, const char *receipt)
{
    // The receipt_number column is not listed, so it stays NULL and the number exists only inside
    // the payload JSON.
    SQLite::Statement insert(db,
                             "INSERT INTO events (id, type, organization_id, branch_id, register_id, "
                             "user_id, sequence, occurred_at, payload) VALUES (?, 'sale.recorded', 'org', "
                             "'branch', 'register', 'user', ?, ?, ?)");
    insert.bind(1, id);
    insert.bind(2, sequence);
    insert.bind(3, utc);
    // The dumped text is a temporary; bind copies it, so it need not outlive this statement.
    insert.bind(4, salePayload(receipt, Json::array({saleLine("p1", "Leche", 1.0, 100)}),
                               Json::array({salePayment("cash", 100)}), 100)
                       .dump());
    insert.exec();
}

} // namespace

// A file written before sales kept their receipt number beside the payload opens and its sales are
// found beside the ones recorded after, and so are rows other roads write without the number; a
// repeated number finds its newest sale whichever way each was written.
TEST_F(SaleHistory, findsSalesOfAnOlderFileAndOfEveryRoadByTheirReceiptNumber)
{
    simpleSale("2025-03-15T09:00:00", "A-1", "Leche", 100);
    const QString path = registerDb.dir.filePath(QStringLiteral("caja.db"));
    // The register's connection is closed before the file is reshaped through a second one, whose
    // block ends before the file is opened again.
    registerDb.database.close();
    {
        SQLite::Database old(path.toStdString(), SQLite::OPEN_READWRITE);
        // SQLite refuses to drop a column that an index still uses, so the indexes have to go
        // before the column.
        old.exec("DROP INDEX idx_events_receipt_number");
        old.exec("DROP INDEX idx_events_unnumbered_receipt");
        old.exec("ALTER TABLE events DROP COLUMN receipt_number");
        // Indexes the number out of the JSON itself. The json_valid test gives NULL for a
        // malformed payload, where json_extract alone would raise an error.
        old.exec("CREATE INDEX idx_events_sale_receipt ON events ((CASE WHEN json_valid(payload) THEN "
                 "json_extract(payload, '$.receiptNumber') END)) WHERE type = 'sale.recorded'");
        insertSaleRow(old, "old-a2", 100, "2025-03-15T15:05:00.000Z", "A-2");
        insertSaleRow(old, "old-a1", 101, "2025-03-15T15:10:00.000Z", "A-1");
    }
    // Put back into the fixture, so that the sales recorded next go to the reopened file. Lookups
    // then use a repository built on it after the reopening.
    registerDb.database = AppDatabase::open(path);
    SaleHistoryRepository reopened{registerDb.database, registerDb.recorder(), nullptr, QStringLiteral("MXN"),
                                   hooks};
    const QString newA3 = simpleSale("2025-03-15T09:15:00", "A-3", "Pan", 100);
    insertSaleRow(registerDb.db(), "recovered-a4", 102, "2025-03-15T15:20:00.000Z", "A-4");
    insertSaleRow(registerDb.db(), "recovered-a5", 103, "2025-03-15T15:21:00.000Z", "A-5");
    const QString newA4 = simpleSale("2025-03-15T09:25:00", "A-4", "Pan", 100);
    simpleSale("2025-03-15T08:00:00", "A-5", "Pan", 100);

    // The time of sale decides, not the order of writing. A-1 was recorded at 15:00 UTC and again
    // by hand at 15:10, so the old row wins. For A-4 the recorded sale at 15:25 beats the row at
    // 15:20. For A-5 the recorded sale was written last but happened at 14:00, so the row at 15:21
    // wins.
    const struct
    {
        const char *receipt;
        std::optional<QString> expected;
    } cases[] = {
        {"A-1", QStringLiteral("old-a1")},
        {"A-2", QStringLiteral("old-a2")},
        {"A-3", newA3},
        {"A-4", newA4},
        {"A-5", QStringLiteral("recovered-a5")},
        {"A-9", std::nullopt},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.receipt);
        const std::optional<SaleRecord> found =
            reopened.byReceiptNumber(QString::fromLatin1(row.receipt), 20000);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, row.expected);
    }
}

TEST_F(SaleHistory, ordersAndFiltersTwoSalesWithinOneMillisecond)
{
    // Stored as ".120Z" and ".120700Z": as text the earlier one sorts last.
    simpleSale("2025-03-14T09:00:00.120", "A-1", "Leche", 100);
    simpleSale("2025-03-14T09:00:00.120700", "A-2", "Leche", 100);

    EXPECT_EQ(receipts({QString(), std::nullopt, std::nullopt, 10, 10}), QStringList({"A-2", "A-1"}));
    // The bound falls between the two sales inside the same millisecond. Cut to milliseconds, or
    // compared as text where "Z" sorts after digits, it would let A-1 through.
    EXPECT_EQ(receipts({QString(), Timestamp::parseIso(QStringLiteral("2025-03-14T09:00:00.120300")),
                        std::nullopt, 10, 10}),
              QStringList({"A-2"}));
}
