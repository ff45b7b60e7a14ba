/*
 * Runs the branch repository against a fake HTTP sync server and a test database. The client
 * fetches the branch list and the active register count, the repository stores them, and the tests
 * compare what the repository returns with the rows in SQL. Failures are injected at the server,
 * so they reach the repository as the client's exceptions.
 */
#include "data/branches/branch_repository.h"

#include "data/branches/branches_client_http.h"
#include "data/sync/sync_errors.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace {

class BranchRepositoryTest : public ::testing::Test
{
protected:
    BranchRepositoryTest()
    {
        _server.addToken("secreto", "register");
        _server.start();
    }

    FakeSyncServer _server;
    FakeTimerFactory _timers;
    TestRegisterDatabase _db;
    // Members initialize in declaration order, so _server and _timers must stay above _client,
    // whose initializer reads them.
    BranchesClientHttp _client{SyncServerAddress::parse(_server.base()), QStringLiteral("secreto"), _timers};
    BranchRepository _fetching{_db.db(), [this] { return _client.fetch(); },
                               [this] { return _client.fetchActiveRegisters(); }};
};

TEST_F(BranchRepositoryTest, refreshStoresTheServersListInItsOrder)
{
    _server.setBranches(
        Json::array({Json{{"id", "b3"}, {"name", "Centro"}, {"receiptPrefix", "C"}, {"isMine", true}},
                     Json{{"id", "b1"}, {"name", "Norte"}, {"receiptPrefix", "N"}, {"isDefault", true}},
                     Json{{"id", "b2"}, {"name", "Sur"}, {"receiptPrefix", "S"}, {"isMine", true}}}));
    const std::vector<Branch> fetched = waitForTask(_fetching.refresh());
    ASSERT_EQ(fetched.size(), 3U);
    EXPECT_EQ(_fetching.all(), fetched);
    EXPECT_EQ(_db.scalar("SELECT position FROM branches WHERE id = 'b2'"), 2);
    EXPECT_EQ(_db.scalar("SELECT is_mine FROM branches WHERE id = 'b1'"), 0);
    // b3 and b2 both carry isMine, and the one listed first is returned.
    EXPECT_EQ(_fetching.mine()->id, QStringLiteral("b3"));
    EXPECT_EQ(fetched[1].toText(), QStringLiteral("Norte (N)"));

    // Without fetch callbacks, refresh() gives back the stored list, here the one saved by the
    // first repository.
    BranchRepository offline(_db.db());
    EXPECT_EQ(waitForTask(offline.refresh()), fetched);
}

TEST_F(BranchRepositoryTest, aRefusedFetchLeavesTheStoredCount)
{
    _fetching.saveActiveRegisters(2);
    _fetching.saveActiveRegisters(4);
    // The second save replaces the first: one row remains, holding 4.
    EXPECT_EQ(_db.scalar("SELECT COUNT(*) FROM branch_peers"), 1);
    _server.failWith(FakeSyncServer::Stage::any, 401, "{\"error\": \"llave vencida\"}");
    EXPECT_THROW(waitForTask(_fetching.refreshActiveRegisters()), AuthenticationError);
    EXPECT_EQ(_fetching.activeRegistersInMyBranch(), 4);

    _server.setActiveRegisters(3);
    EXPECT_EQ(waitForTask(_fetching.refreshActiveRegisters()), 3);
    EXPECT_EQ(_fetching.activeRegistersInMyBranch(), 3);
}

TEST_F(BranchRepositoryTest, noBranchIsMineWhenNoneIsFlagged)
{
    // The three-field Branch leaves the mine flag at its default, so mine() must be empty rather
    // than fall back to the only branch.
    _fetching.replaceAll({Branch{QStringLiteral("b1"), QStringLiteral("Norte"), QStringLiteral("N")}});
    EXPECT_FALSE(_fetching.mine().has_value());
}

} // namespace
