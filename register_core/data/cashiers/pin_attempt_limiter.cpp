/*
 * Keeps a count of wrong PINs and a lock time per key in the pin_attempts table, while the keys
 * being checked right now live only in memory. A check takes a claim, asks lockedUntil, and then
 * reports through recordFailure or recordSuccess. Neither of those looks at the lock or the claim,
 * so the caller must keep that order and hold the claim until the outcome is stored.
 */
#include "pin_attempt_limiter.h"

#include "domain/base/clock.h"
#include "domain/base/errors.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

std::optional<Timestamp> timeOf(const SQLite::Column &column)
{
    return column.isNull() ? std::nullopt
                           : std::optional<Timestamp>(Timestamp::fromMicros(column.getInt64()));
}

void bindTime(SQLite::Statement &statement, int index, const std::optional<Timestamp> &time)
{
    if (time) {
        statement.bind(index, static_cast<int64_t>(time->micros()));
    } else {
        // Binding without a value stores NULL, which timeOf reads back as absent.
        statement.bind(index);
    }
}

} // namespace

PinAttemptLimiter::PinAttemptLimiter(SQLite::Database &database, const Clock &clock)
    : _database(database)
    , _clock(clock)
{
    migrate(database);
}

void PinAttemptLimiter::migrate(SQLite::Database &database)
{
    // Times in microseconds since the epoch: compared, never shown.
    database.exec("CREATE TABLE IF NOT EXISTS pin_attempts (key TEXT PRIMARY KEY, failures INTEGER NOT NULL, "
                  "last_failure INTEGER, locked_until INTEGER)");
}

PinAttemptLimiter::Entry PinAttemptLimiter::entryOf(const QString &key) const
{
    SQLite::Statement query(_database,
                            "SELECT failures, last_failure, locked_until FROM pin_attempts WHERE key = ?");
    query.bind(1, key.toStdString());
    if (!query.executeStep()) {
        // A key with no row has no failures and no lock.
        return {};
    }
    return Entry{query.getColumn(0).getInt(), timeOf(query.getColumn(1)), timeOf(query.getColumn(2))};
}

void PinAttemptLimiter::store(const QString &key, const Entry &entry)
{
    SQLite::Statement upsert(_database, R"sql(
INSERT INTO pin_attempts (key, failures, last_failure, locked_until) VALUES (?, ?, ?, ?)
ON CONFLICT (key) DO UPDATE SET failures = excluded.failures, last_failure = excluded.last_failure,
    locked_until = excluded.locked_until)sql");
    upsert.bind(1, key.toStdString());
    upsert.bind(2, entry.failures);
    bindTime(upsert, 3, entry.lastFailure);
    bindTime(upsert, 4, entry.lockedUntil);
    upsert.exec();
}

PinAttemptLimiter::Claim::Claim(std::weak_ptr<QSet<QString>> busy, QString key)
    : _busy(std::move(busy))
    , _key(std::move(key))
{
}

PinAttemptLimiter::Claim::~Claim()
{
    // If the limiter is already gone, lock() returns null and there is nothing to remove.
    if (const std::shared_ptr<QSet<QString>> busy = _busy.lock()) {
        busy->remove(_key);
    }
}

PinAttemptLimiter::Claim PinAttemptLimiter::claim(const QString &key)
{
    if (_busy->contains(key)) {
        throw StateError(
            QStringLiteral("Ya se está revisando un PIN. Espera a que termine y vuelve a intentarlo."));
    }
    _busy->insert(key);
    return Claim(_busy, key);
}

std::optional<Timestamp> PinAttemptLimiter::lockedUntil(const QString &key) const
{
    const Entry entry = entryOf(key);
    // The lock is over at the exact moment it names. The old time may stay in the row and is
    // simply ignored from then on.
    if (!entry.lockedUntil || !(_clock.now() < *entry.lockedUntil)) {
        return std::nullopt;
    }
    return entry.lockedUntil;
}

FailedAttempt PinAttemptLimiter::recordFailure(const QString &key, FailureMemory memory)
{
    const Timestamp now = _clock.now();
    Entry entry = entryOf(key);
    // Only quietPeriod lets failures lapse. After four failures, a fifth 299 seconds after the
    // last one locks the key; at 300 seconds it counts as the first and leaves four attempts.
    if (memory == FailureMemory::quietPeriod && entry.lastFailure
        && !(now < entry.lastFailure->plusSeconds(lockSeconds))) {
        entry.failures = 0;
    }
    entry.lastFailure = now;
    entry.failures += 1;
    if (entry.failures < maxFailures) {
        store(key, entry);
        return FailedAttempt{maxFailures - entry.failures, std::nullopt};
    }
    // The count starts afresh once the lock has run out.
    entry.failures = 0;
    // With the count already back at zero, the first wrong PIN after the lock gives failures = 1
    // and four attempts remaining.
    entry.lockedUntil = now.plusSeconds(lockSeconds);
    store(key, entry);
    return FailedAttempt{0, entry.lockedUntil};
}

void PinAttemptLimiter::recordSuccess(const QString &key)
{
    // Deleting the row clears the count and any lock time together.
    SQLite::Statement forget(_database, "DELETE FROM pin_attempts WHERE key = ?");
    forget.bind(1, key.toStdString());
    forget.exec();
}
