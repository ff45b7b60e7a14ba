/*
 * Assembles a cloud recovery from the stored credentials, awaits it and logs how many operations
 * came when there is a report.
 */
#include "startup/register_history_fetch.h"

#include "data/pin/pin_hasher.h"
#include "data/recovery/cloud_recovery.h"
#include "domain/base/ulid.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(historyFetchLog, "lumaro.startup.history")
}

QCoro::Task<> bringRegisterHistoryFromServer(StoredCredentials credentials, QString databasePath,
                                             qint64 acceptedMissing, TimerFactory &timers, const Clock &clock,
                                             RandomSource &random)
{
    // The generator and the hasher live in the coroutine's frame, so they last through the wait
    // below, where the recovery works with them. The timers, clock and random source are only
    // references, and the caller must keep them alive until the task ends.
    UlidGenerator ids(clock, random);
    PinHasher hasher(random);
    const CloudRecoveryTarget target{credentials.serverUrl, credentials.identity, credentials.token};
    CloudRecovery recovery = target.recovery(timers, ReplayTools{clock, ids, hasher});
    recovery.acceptMissing(acceptedMissing);
    QCoro::Task<std::optional<CloudRecoveryReport>> bringing =
        bringHistoryFromCloud(std::move(databasePath), std::move(recovery), clock);
    const std::optional<CloudRecoveryReport> report = co_await std::move(bringing);
    if (report) {
        qCInfo(historyFetchLog) << "historial traído:" << report->events << "operaciones";
    }
}
