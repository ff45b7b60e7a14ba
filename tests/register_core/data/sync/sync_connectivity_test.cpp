/*
 * Feeds failures, contacts and register counts to the connectivity tracker and checks what it then
 * believes and how often it notifies. A failure either starts an unreachable spell or, if a server
 * must have answered, counts as contact. The offline warning depends on both the length of the
 * spell and the number of active registers, and the clock and timers are fakes, so a test must
 * advance the clock and fire the timer separately.
 */
#include "data/sync/sync_connectivity.h"

#include "data/sync/sync_errors.h"
#include "data/sync/sync_network_error.h"
#include "support/fake_clock.h"
#include "support/fake_timers.h"

#include <gtest/gtest.h>

namespace {

template <typename Error> std::exception_ptr errorOf(Error error)
{
    return std::make_exception_ptr(std::move(error));
}

class SyncConnectivityTest : public ::testing::Test
{
protected:
    SyncConnectivityTest()
    {
        QObject::connect(&_connectivity, &SyncConnectivity::changed, [this] { ++_notifications; });
    }

    FakeClock _clock;
    FakeTimerFactory _timers;
    SyncConnectivity _connectivity{_clock, _timers};
    int _notifications = 0;
};

TEST_F(SyncConnectivityTest, classifiesFailuresIntoUnreachableOrContact)
{
    struct Row
    {
        const char *name;
        std::exception_ptr error;
        bool unreachable;
    };
    // Statuses 502 to 504 count as unreachable although an answer arrived, while a 500 or a 401
    // counts as contact.
    const Row rows[] = {
        {"socket", errorOf(SyncNetworkError(SyncNetworkError::Kind::connection, {})), true},
        {"time-out", errorOf(SyncNetworkError(SyncNetworkError::Kind::timeout, {})), true},
        {"tls", errorOf(SyncNetworkError(SyncNetworkError::Kind::tls, {})), true},
        {"502", errorOf(SyncServerError(502, {})), true},
        {"503", errorOf(SyncServerError(503, {})), true},
        {"504", errorOf(SyncServerError(504, {})), true},
        {"500", errorOf(SyncServerError(500, {})), false},
        {"401", errorOf(AuthenticationError({})), false},
        {"no server", errorOf(NoServerError()), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new tracker for each row, so that contact or failure from the previous row can't leak
        // in.
        SyncConnectivity connectivity(_clock, _timers);
        connectivity.reportFailure(row.error);
        EXPECT_EQ(connectivity.unreachableSince().has_value(), row.unreachable);
        EXPECT_EQ(connectivity.lastContact().has_value(), !row.unreachable);
    }
}

TEST_F(SyncConnectivityTest, warnsAfterThirtySecondsOnlyWithOtherRegistersSelling)
{
    _connectivity.reportUnreachable();
    EXPECT_EQ(_notifications, 1);
    EXPECT_TRUE(_timers.activeIntervals().empty());

    _clock.advanceSeconds(10);
    _connectivity.setActiveRegisters(2);
    // Of the 30 s, 10 have passed, so the timer covers the remaining 20 s plus 20 ms.
    EXPECT_EQ(_timers.activeIntervals(),
              (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(20020)}));

    const Timestamp since = *_connectivity.unreachableSince();
    _clock.advanceSeconds(1);
    // A repeated failure keeps the original start; moving it would postpone the warning with every
    // retry.
    _connectivity.reportUnreachable();
    EXPECT_EQ(*_connectivity.unreachableSince(), since);

    // This makes 10 + 1 + 18 = 29 s, one short of the limit; the next second reaches 30.
    _clock.advanceSeconds(18);
    EXPECT_FALSE(_connectivity.showOfflineWarning());
    _clock.advanceSeconds(1);
    const int before = _notifications;
    _timers.fire(std::chrono::milliseconds(20020));
    EXPECT_EQ(_notifications, before + 1);
    EXPECT_TRUE(_connectivity.showOfflineWarning());

    _connectivity.reportContact();
    EXPECT_FALSE(_connectivity.showOfflineWarning());
    EXPECT_EQ(_notifications, before + 2);
    _connectivity.reportContact();
    EXPECT_EQ(_notifications, before + 2);
}

TEST_F(SyncConnectivityTest, unchangedValuesNotifyNothing)
{
    _connectivity.setActiveRegisters(0);
    _connectivity.setActiveRegisters(1);
    _connectivity.setStreamConnected(false);
    EXPECT_EQ(_notifications, 0);
    _connectivity.setStreamConnected(true);
    EXPECT_EQ(_notifications, 1);
    _connectivity.close();
    // A real change from true to false, yet silent because the tracker is closed.
    _connectivity.setStreamConnected(false);
    EXPECT_EQ(_notifications, 1);
}

} // namespace
