/*
 * Tests two independent helpers. OptionalStartup runs its tasks one after another, where a failure
 * is reported but stops nothing, and SignalReturnWatcher decides from a series of sync times when
 * to ask for a sync. Both act through callbacks, which the tests use to count and log.
 */
#include "services/optional_startup.h"

#include "services/signal_return_watcher.h"

#include <gtest/gtest.h>

namespace {

QCoro::Task<> step(QStringList *log, QString key, bool fails)
{
    // The key is logged before the throw, so a failing task still shows its place in the order.
    log->append(key);
    if (fails) {
        throw std::runtime_error("sin carpeta");
    }
    co_return;
}

// Only the distance between two of these times matters to the tests, not the fixed start.
Timestamp at(qint64 seconds)
{
    return Timestamp::fromMicros(1741370645000000).plusSeconds(seconds);
}

} // namespace

TEST(OptionalStartup, runsEveryTaskInOrderAndReportsTheFailedOnes)
{
    QStringList log;
    QStringList errors;
    int done = 0;
    OptionalStartup runner([&done] { ++done; },
                           [&errors](const QString &key, const std::exception_ptr &) { errors.append(key); });
    std::vector<OptionalStartupTask> tasks;
    for (const auto &[key, fails] :
         {std::pair{"respaldos", true}, {"terminal", false}, {"actualizaciones", true}}) {
        const QString name = QString::fromLatin1(key);
        const bool failing = fails;
        // The name and the flag are captured by value because the task runs after the loop has
        // ended.
        tasks.push_back({name, [&log, name, failing] { return step(&log, name, failing); }});
    }
    const QStringList failed = QCoro::waitFor(runner.run(std::move(tasks)));
    EXPECT_EQ(log, (QStringList{QStringLiteral("respaldos"), QStringLiteral("terminal"),
                                QStringLiteral("actualizaciones")}));
    EXPECT_EQ(failed, (QStringList{QStringLiteral("respaldos"), QStringLiteral("actualizaciones")}));
    EXPECT_EQ(errors, failed);
    // The first callback runs once for the whole list, although two of the three tasks failed.
    EXPECT_EQ(done, 1);
}

TEST(SignalReturnWatcher, syncsWhenTheFirstTimeShowsOrTheLastSyncJumpsAMinute)
{
    struct Row
    {
        const char *name;
        std::optional<Timestamp> prime;
        std::vector<std::optional<Timestamp>> statuses;
        int expectedSyncs;
    };
    // Each time is compared with the one just before it: 0, 30, 60 has two steps of 30 and gives
    // no sync. After 100, an earlier 50 becomes the new reference, so 105 is 55 on and gives none,
    // while 110 is 60 on and gives one.
    const Row rows[] = {
        {"first time after none", std::nullopt, {at(0)}, 1},
        {"none again", std::nullopt, {std::nullopt, std::nullopt}, 0},
        {"thirty seconds apart", at(0), {at(30), at(60)}, 0},
        {"sixty seconds later", at(0), {at(60)}, 1},
        {"same time", at(0), {at(0), at(0)}, 0},
        {"earlier time is remembered", at(100), {at(50), at(105)}, 0},
        {"earlier then a minute on", at(100), {at(50), at(110)}, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        int syncs = 0;
        SignalReturnWatcher watcher([&syncs] { ++syncs; });
        // The first status is counted too, so the rows expecting 0 after a set time show that it
        // only gives a starting point.
        watcher.onStatus(row.prime);
        for (const auto &status : row.statuses) {
            watcher.onStatus(status);
        }
        EXPECT_EQ(syncs, row.expectedSyncs);
    }
}
