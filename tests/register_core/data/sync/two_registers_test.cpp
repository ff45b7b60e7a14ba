/*
 * Runs two registers against one fake server and checks that sales made on A reach B's stock
 * exactly once, even when the server stops in the middle of a push or a pull. Events go up with
 * queue.sync() and come down with pull.sync(), which moves the register's cursor. The stock tests
 * call stockTheShelf() first, so that B knows the product before its sales arrive.
 */
#include "data/sync/sync_network_error.h"
#include "support/sync_test_register.h"
#include "support/wait_for_task.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class TwoRegistersTest : public ::testing::Test
{
protected:
    TwoRegistersTest() { _server.start(); }

    // Register A creates the product and both registers know it with 10 units on hand.
    void stockTheShelf()
    {
        _a.recordProduct(QStringLiteral("p-1"), QStringLiteral("750"));
        ASSERT_TRUE(waitForTask(_a.queue.sync()));
        waitForTask(_b.pull.sync());
        ASSERT_TRUE(_b.catalog.findById(QStringLiteral("p-1")).has_value());
        // Set on B directly, without an event: the server holds only the product at this point, as
        // event 1.
        _b.stock.adjust(QStringLiteral("p-1"), 10);
    }

    // Declared before the registers, which are built from it, and so destroyed after them.
    FakeSyncServer _server;
    SyncTestRegister _a{_server, QStringLiteral("register-a"), QStringLiteral("A1"), 1};
    SyncTestRegister _b{_server, QStringLiteral("register-b"), QStringLiteral("B1"), 2};
};

TEST_F(TwoRegistersTest, aSaleOnOneRegisterLeavesTheOthersStockExactlyOnce)
{
    stockTheShelf();
    _a.recordSale(QStringLiteral("p-1"), 3, QStringLiteral("A1-000001"));
    ASSERT_TRUE(waitForTask(_a.queue.sync()));

    waitForTask(_b.pull.sync());
    waitForTask(_b.pull.sync());
    // A pass from the start again (a lost cursor) still applies nothing twice.
    _b.credentials.updateCursor(QStringLiteral("0"));
    waitForTask(_b.pull.sync());

    // 10 - 3 = 7; a sale applied twice would leave 4.
    EXPECT_DOUBLE_EQ(_b.stock.quantity(QStringLiteral("p-1")), 7);
    EXPECT_EQ(_b.scalar("SELECT COUNT(*) FROM stock_movements WHERE type = 'sale'"), 1);
    // Register A's own events come back in its pulls and change nothing there.
    waitForTask(_a.pull.sync());
    EXPECT_EQ(_a.scalar("SELECT COUNT(*) FROM stock_movements WHERE type = 'sale'"), 0);
}

TEST_F(TwoRegistersTest, theServerKilledDuringAPushLosesNothingAndStoresNothingTwice)
{
    stockTheShelf();
    for (int n = 1; n <= 3; ++n) {
        _a.recordSale(QStringLiteral("p-1"), 1, QStringLiteral("A1-00000%1").arg(n));
    }
    // The server stores the batch, then dies before its answer leaves.
    _server.hang(FakeSyncServer::Stage::push, true);
    // The task starts at once and is kept rather than awaited, so the test can stop the server
    // while the push hangs.
    QCoro::Task<bool> pushing = _a.queue.sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return _server.isHolding(); }));
    _server.stop();
    EXPECT_FALSE(waitForTask(std::move(pushing)));
    // The server has the batch, but without its answer the register must keep all three sales
    // queued and send them again.
    EXPECT_EQ(_a.events.pendingCount(), 3);

    _server.start();
    ASSERT_TRUE(waitForTask(_a.queue.sync()));
    EXPECT_EQ(_a.events.pendingCount(), 0);
    EXPECT_EQ(_a.queue.uploadedCount(), 3);
    // One product and three sales: the resent batch added nothing.
    EXPECT_EQ(_server.events().size(), 4U);

    waitForTask(_b.pull.sync());
    EXPECT_DOUBLE_EQ(_b.stock.quantity(QStringLiteral("p-1")), 7);
}

TEST_F(TwoRegistersTest, theServerKilledDuringAPullAppliesEveryEventOnce)
{
    stockTheShelf();
    for (int n = 1; n <= 5; ++n) {
        _a.recordSale(QStringLiteral("p-1"), 1, QStringLiteral("A1-00000%1").arg(n));
    }
    ASSERT_TRUE(waitForTask(_a.queue.sync()));
    _server.setPageSize(2);

    // The first page arrives; the server dies while asked for the second, which the register asks
    // for before it applies the first.
    _server.hang(FakeSyncServer::Stage::pull, false, 1);
    QCoro::Task<> pulling = _b.pull.sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return _server.isHolding(); }));
    _server.stop();
    EXPECT_THROW(waitForTask(std::move(pulling)), SyncNetworkError);
    // B stood at 1 after the product and the pages hold two events, so the first page ends at 3.
    // It counts although the request for the second failed, and the next pull goes on from there
    // to 6.
    EXPECT_EQ(_b.cursor(), QStringLiteral("3"));

    _server.start();
    waitForTask(_b.pull.sync());
    EXPECT_EQ(_b.cursor(), QStringLiteral("6"));
    EXPECT_DOUBLE_EQ(_b.stock.quantity(QStringLiteral("p-1")), 5);
    EXPECT_EQ(_b.scalar("SELECT COUNT(*) FROM stock_movements WHERE type = 'sale'"), 5);
}

TEST_F(TwoRegistersTest, theServersRecordOfThisRegisterContinuesItsNumbers)
{
    // The receipt number and the event sequence differ on purpose: this is A's first event, so the
    // server must report receipt 120 but sequence 1.
    _a.recordSale(QStringLiteral("p-1"), 1, QStringLiteral("A1-000120"));
    ASSERT_TRUE(waitForTask(_a.queue.sync()));
    std::optional<Json> progress;
    PullHooks hooks;
    hooks.serverProgress = [&](const Json &object) {
        // A null object is skipped, so progress stays empty unless the server really sent a
        // record.
        if (!object.is_null()) {
            progress = object;
        }
    };
    PullSynchronizer pull(_a.client, _a.database, _a.credentials, _a.clock, hooks);
    waitForTask(pull.sync());
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ((*progress)["receiptPrefix"], "A1");
    EXPECT_EQ((*progress)["lastReceiptSequence"], 120);
    EXPECT_EQ((*progress)["lastSequence"], 1);
}

} // namespace
