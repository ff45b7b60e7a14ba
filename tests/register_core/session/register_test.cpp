/*
 * Exercises a whole register over a SQLite file on disk: opening, recording, pulling, server
 * progress, summarising and closing. The fixture keeps the folder, clock, random source and
 * identity that open() uses, so a second open() in a test finds the file the first one left.
 * Results are read from the stores or straight from the tables through scalar and hasTable. Some
 * stores are made on first access, and the summaries of a sale wait for the event loop, so the
 * outcome depends on what was touched and on when posted events were sent.
 */
#include "session/register.h"

#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/events/event_projections.h"
#include "data/events/event_store_sqlite.h"
#include "data/identity/receipt_counter_sqlite.h"
#include "data/intelligence/si_decision_repository.h"
#include "data/intelligence/si_history_reads.h"
#include "data/promotions/promotion_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "data/sync/no_server_sync_client.h"
#include "domain/base/errors.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/sale_payloads.h"
#include "support/wait_for_task.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

struct RegisterFixture : ::testing::Test
{
    RegisterFixture()
        : ids(clock, random)
    {
    }

    std::unique_ptr<Register> open()
    {
        return Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                              identity, RegisterContext{clock, ids, currencies, random});
    }

    // Asks sqlite_master, so the check itself does not create the store; calling the store's
    // accessor could.
    static bool hasTable(Register &reg, const char *name)
    {
        SQLite::Statement query(reg.database().connection(),
                                "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
        query.bind(1, name);
        query.executeStep();
        return query.getColumn(0).getInt() == 1;
    }

    // Returns -1 when the query gives no row, which keeps a missing row apart from a stored 0.
    static qint64 scalar(Register &reg, const char *sql)
    {
        SQLite::Statement query(reg.database().connection(), sql);
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakeRandom random;
    UlidGenerator ids;
    CurrencyCatalog currencies;
    const Identity identity{QStringLiteral("org"), QStringLiteral("branch"), QStringLiteral("register"),
                            QStringLiteral("user"), QStringLiteral("A1")};
};

} // namespace

TEST_F(RegisterFixture, opensAFreshDatabaseWithTheEagerTablesOnly)
{
    auto reg = open();
    EXPECT_TRUE(hasTable(*reg, "events"));
    EXPECT_TRUE(hasTable(*reg, "stock_movements"));
    // The counter row of prefix A1 is there from the start at 0; a missing row would read as -1.
    EXPECT_EQ(scalar(*reg, "SELECT sequence FROM receipt_counter WHERE prefix = 'A1'"), 0);
    EXPECT_FALSE(hasTable(*reg, "kits"));

    // The first access creates the table; the comparison below shows that later accesses give the
    // same object.
    reg->kits();
    EXPECT_TRUE(hasTable(*reg, "kits"));
    EXPECT_EQ(&reg->kits(), &reg->kits());
}

TEST_F(RegisterFixture, recordsEventsUnderItsIdentity)
{
    auto reg = open();
    bool projected = false;
    const Event event =
        reg->record(EventType::customerSaved, Json{{"id", "c1"}}, [&](const Event &) { projected = true; });
    EXPECT_TRUE(projected);
    EXPECT_EQ(event.registerId(), QStringLiteral("register"));
    EXPECT_EQ(scalar(*reg, "SELECT count(*) FROM events WHERE sent = 0"), 1);

    // The projection throws after the event was handed to it, and the log still holds one event:
    // record and projection succeed or fail together.
    EXPECT_THROW(reg->record(EventType::customerSaved, Json::object(),
                             [](const Event &) { throw StateError(QStringLiteral("no")); }),
                 StateError);
    EXPECT_EQ(scalar(*reg, "SELECT count(*) FROM events"), 1);
}

TEST_F(RegisterFixture, readingTheProjectionsForPullCreatesTheStoresTheyWriteTo)
{
    auto reg = open();
    for (const char *table :
         {"kits", "suppliers", "purchase_orders", "promotions", "si_decisions", "branches"}) {
        SCOPED_TRACE(table);
        EXPECT_FALSE(hasTable(*reg, table));
    }
    // The customers table is listed after this call but not before it, so the test makes no claim
    // about that table on a fresh database.
    reg->projectionsForPull();
    for (const char *table :
         {"kits", "customers", "suppliers", "purchase_orders", "promotions", "si_decisions", "branches"}) {
        SCOPED_TRACE(table);
        EXPECT_TRUE(hasTable(*reg, table));
    }
}

TEST_F(RegisterFixture, lateMembersAreMadeOnceAndFailWithoutWhatTheyNeed)
{
    auto reg = open();
    EXPECT_EQ(&reg->suppliers(), &reg->suppliers());
    EXPECT_EQ(&reg->purchaseOrders(), &reg->purchaseOrders());
    EXPECT_EQ(&customerServiceFor(*reg), &reg->customerService());
    EXPECT_FALSE(reg->hasProductImageStore());
    EXPECT_THROW(reg->productImages(), StateError);
}

// What one register records reaches another register's stores through its projections, each
// type through the store that owns it.
TEST_F(RegisterFixture, pulledEventsOfAnotherRegisterReachTheirStores)
{
    auto here = open();
    QTemporaryDir otherDir;
    const Identity otherIdentity{QStringLiteral("org"), QStringLiteral("branch"),
                                 QStringLiteral("register-2"), QStringLiteral("user"), QStringLiteral("B1")};
    auto there =
        Register::open(otherDir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                       otherIdentity, RegisterContext{clock, ids, currencies, random});

    Supplier supplier;
    supplier.name = QStringLiteral("Dulces del Norte");
    // The supplier is saved without an id; save returns the copy that carries one, and the
    // purchase order needs it.
    const Supplier saved = there->suppliers().save(supplier);
    there->purchaseOrders().create(
        saved.id, {SupplierDeliveryLine{QStringLiteral("p1"), QStringLiteral("Chicle"), 6, 150, {}, {}}});
    Promotion promotion;
    promotion.id = QStringLiteral("promo-1");
    promotion.productId = QStringLiteral("p1");
    promotion.quantity = 3;
    promotion.price = 1000;
    there->promotions().save(promotion);
    there->settings().addDepartment(QStringLiteral("Dulcería"), 30);
    // Recorded without passing a projection, so what the receiver shows has to come from its own
    // route for the type.
    there->record(EventType::siDecision, Json{{"key", "reorder:p1:2026-W50"},
                                              {"kind", "reorder"},
                                              {"productId", "p1"},
                                              {"decision", "approved"},
                                              {"title", "Pedir"},
                                              {"insight", "reorder"}});
    waitForTask(
        there->cashiers().create(QStringLiteral("Ana"), QStringLiteral("4821"), QStringLiteral("Ruiz")));

    const EventProjections &projections = here->projectionsForPull();
    const auto events = there->events().unsent();
    ASSERT_FALSE(events.empty());
    for (const Event &event : events) {
        projections.project(event, EventOrigin::pulled);
    }

    ASSERT_EQ(here->suppliers().list().size(), 1u);
    EXPECT_EQ(here->suppliers().list().front().name, QStringLiteral("Dulces del Norte"));
    EXPECT_EQ(here->purchaseOrders().list().size(), 1u);
    EXPECT_EQ(here->promotions().all().size(), 1u);
    EXPECT_TRUE(here->departmentNames().contains(QStringLiteral("Dulcería")));
    EXPECT_TRUE(here->siDecisions().decidedKeys().contains(QStringLiteral("reorder:p1:2026-W50")));
    ASSERT_EQ(here->cashiers().list().size(), 1u);
    EXPECT_EQ(here->cashiers().list().front().givenNames, std::optional<QString>(QStringLiteral("Ana")));
    // Sales-intelligence history keeps the branch's deliveries and sales only, not these.
    EXPECT_EQ(scalar(*here, "SELECT count(*) FROM si_history"), 0);
}

TEST_F(RegisterFixture, serverProgressMovesCountersForwardOnly)
{
    struct Row
    {
        const char *name;
        Json progress;
        qint64 receipt;
        qint64 sequence;
    };
    // The counters start at 10 and 20. Own prefix: 41.9 is cut to 41, and 90 is taken. Prefix B7:
    // the receipt counter stays at 10 because the number belongs to another series, yet the
    // sequence still moves to 90. Values of 3 and 5 lie below the start, and null or 0 say
    // nothing, so both counters stay.
    const Row rows[] = {
        {"own prefix raises both",
         Json{{"receiptPrefix", "A1"}, {"lastReceiptSequence", 41.9}, {"lastSequence", 90}}, 41, 90},
        {"other prefix raises only the sequence",
         Json{{"receiptPrefix", "B7"}, {"lastReceiptSequence", 41}, {"lastSequence", 90}}, 10, 90},
        {"lower values change nothing",
         Json{{"receiptPrefix", "A1"}, {"lastReceiptSequence", 3}, {"lastSequence", 5}}, 10, 20},
        {"zero, null and missing change nothing",
         Json{{"receiptPrefix", "A1"}, {"lastReceiptSequence", nullptr}, {"lastSequence", 0}}, 10, 20},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new database for each row; counters only move forward, so a shared one would carry 41
        // and 90 into the next case.
        QTemporaryDir fresh;
        auto reg =
            Register::open(fresh.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                           identity, RegisterContext{clock, ids, currencies, random});
        reg->receipts().ensureAtLeast(10);
        reg->database().connection().exec("UPDATE sequence_counter SET value = 20 WHERE id = 1");
        reg->applyServerProgress(row.progress);
        EXPECT_EQ(reg->receipts().sequence(), row.receipt);
        EXPECT_EQ(scalar(*reg, "SELECT value FROM sequence_counter WHERE id = 1"), row.sequence);
        reg->close();
    }
}

TEST_F(RegisterFixture, serverProgressWithATextCounterFailsAfterTheEarlierStep)
{
    auto reg = open();
    // The receipt step runs before the sequence fails, so 7 stays in place although the call
    // throws: the two are not undone together.
    EXPECT_THROW(reg->applyServerProgress(
                     Json{{"receiptPrefix", "A1"}, {"lastReceiptSequence", 7}, {"lastSequence", "muchos"}}),
                 TypeError);
    EXPECT_EQ(reg->receipts().sequence(), 7);
}

TEST_F(RegisterFixture, closingEndsTheQueueAndTheDatabase)
{
    auto reg = open();
    // Stores that keep statements on the connection must not keep it from closing.
    EXPECT_FALSE(reg->catalog().findById(QStringLiteral("nada")).has_value());
    reg->suppliers().list();
    // The object outlives its close, so the second open below happens while the first register
    // still exists and must rely on close alone to have released the file.
    reg->close();
    EXPECT_FALSE(reg->isOpen());
    // A second open of the same file works: nothing kept it locked.
    auto again = open();
    EXPECT_TRUE(again->isOpen());
}

TEST_F(RegisterFixture, aStoreReadAfterCloseIsRefused)
{
    auto reg = open();
    reg->close();
    EXPECT_THROW(reg->catalog(), StateError);
    EXPECT_THROW(reg->suppliers(), StateError);
    EXPECT_THROW(reg->database(), StateError);
    EXPECT_THROW(reg->record(EventType::customerSaved, Json::object()), StateError);
    reg->close();
    EXPECT_FALSE(reg->isOpen());
}

TEST_F(RegisterFixture, openingPurgesRevivesAndRepairsTheLog)
{
    {
        auto reg = open();
        SQLite::Database &db = reg->database().connection();
        // Raw SQL sets up the two states directly: one row sent and acknowledged in 2024, and one
        // unsent row marked as failed under contract 0.4.0.
        db.exec("INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, sequence, "
                "occurred_at, payload, sent, sent_at, failed, failed_contract) VALUES "
                "('old', 'sale.recorded', 'org', 'branch', 'register', 'user', 1, "
                "'2024-01-01T00:00:00.000Z', '{}', "
                "1, '2024-01-01T00:00:00.000Z', 0, NULL),"
                "('refused', 'sale.recorded', 'org', 'branch', 'register', 'user', 2, "
                "'2025-03-01T00:00:00.000Z', '{}', "
                "0, NULL, 1, '0.4.0')");
        reg->close();
    }
    // Opening does the work: the long-sent row is deleted, and the refused one stays with its
    // failed flag back at 0. Had it been deleted too, the query would give -1.
    auto reg = open();
    EXPECT_EQ(scalar(*reg, "SELECT count(*) FROM events WHERE id = 'old'"), 0);
    EXPECT_EQ(scalar(*reg, "SELECT failed FROM events WHERE id = 'refused'"), 0);
}

namespace {

// The total is 2 x 1500 + 2800 = 5800, paid by one cash payment of the same amount.
Json twoLineSale()
{
    return salePayload("A1-1",
                       Json::array({saleLine("p1", "Pan", 2.0, 1500), saleLine("p2", "Leche", 1.0, 2800)}),
                       Json::array({salePayment("cash", 5800)}), 5800);
}

} // namespace

// What a sale feeds (the dashboard's rows of the sale, its lines and payments, the products it
// carried, the learning history and what is kept from it) is written once the event loop turns after
// the sale's commit, never inside it.
TEST_F(RegisterFixture, aRecordedSaleIsSummarisedAfterItsCommit)
{
    auto reg = open();
    reg->record(EventType::saleRecorded, twoLineSale());
    struct Row
    {
        const char *name, *sql;
        qint64 after;
    };
    // Several counts are doubled because the sale is summarised twice, once from the event and
    // once from its copy in the history: two lines make 4 line rows and one payment makes 2. The
    // products and the day's units come to one row per product.
    const Row rows[] = {
        {"the sale's rows, its own and its copy's", "SELECT count(*) FROM sale_summaries", 2},
        {"its lines", "SELECT count(*) FROM sale_line_summaries", 4},
        {"its payments", "SELECT count(*) FROM sale_payment_summaries", 2},
        {"the products it carried", "SELECT count(*) FROM sale_products", 2},
        {"its copy in the history", "SELECT count(*) FROM si_history", 1},
        {"the line terms of the copy", "SELECT count(*) FROM sale_line_terms", 1},
        {"the units of its day", "SELECT count(*) FROM sale_product_days", 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(scalar(*reg, row.sql), 0) << "written inside the sale's commit";
    }
    // Delivers what the sale posted for later without running a whole event loop; until this line
    // the tables above must be empty.
    QCoreApplication::sendPostedEvents();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(scalar(*reg, row.sql), row.after);
    }
    EXPECT_EQ(scalar(*reg, "SELECT count(*) FROM si_history_checked WHERE last_event_rowid ="
                           " (SELECT max(rowid) FROM events)"),
              1);
    // In SQLite 2 means FULL; the summarising may not leave the connection at a laxer setting.
    EXPECT_EQ(scalar(*reg, "PRAGMA synchronous"), 2) << "the next sale's commit waits for the disk again";
}

// A reader of the history does not wait for the event loop: it finds the sale just recorded.
TEST_F(RegisterFixture, aReaderOfTheHistoryFindsTheSaleJustRecorded)
{
    auto reg = open();
    reg->record(EventType::saleRecorded, twoLineSale());
    // No posted events are sent here, so the reading has to bring the history up to date by
    // itself. The window starts a day before the fake clock, which takes in a sale stamped now.
    const std::vector<SiSoldSale> sold =
        soldSalesSince(reg->database().connection(), clock.now().plusDays(-1));
    ASSERT_EQ(sold.size(), 1U);
    EXPECT_EQ(sold.front().lines.size(), 2U);
}

// Events purged down to none give their row numbers to the next ones: those are summarised all the
// same.
TEST_F(RegisterFixture, eventsRecordedAfterAWholePurgeAreStillSummarised)
{
    {
        auto reg = open();
        reg->record(EventType::saleRecorded, twoLineSale());
        reg->record(EventType::productSaved, Json{{"productId", "p1"}});
        // Both events are summarised before the purge, so the history keeps its copy of the sale
        // and the mark of checked rows stands at the second event.
        QCoreApplication::sendPostedEvents();
        reg->database().connection().exec("UPDATE events SET sent = 1, sent_at = '2020-01-01T00:00:00.000Z'");
    }
    auto reg = open();
    ASSERT_EQ(scalar(*reg, "SELECT count(*) FROM events"), 0) << "the acknowledged events were purged";
    // The log is empty, so this sale takes row number 1 again, which lies below the mark left at
    // 2. A plain comparison with that mark would pass it over.
    reg->record(EventType::saleRecorded, twoLineSale());
    const std::vector<SiSoldSale> sold =
        soldSalesSince(reg->database().connection(), clock.now().plusDays(-1));
    // The first sale survives through its history copy and the second comes from the log; the same
    // payload twice still counts as two sales.
    EXPECT_EQ(sold.size(), 2U);
    // The purged sale no longer has a summary under the events source, which leaves the new sale's
    // row alone there.
    EXPECT_EQ(scalar(*reg, "SELECT count(*) FROM sale_summaries WHERE source = 'events'"), 1);
}
