#pragma once

#include "domain/base/timestamp.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class Clock;

namespace SQLite {
class Database;
}

// How long a run of failures is remembered. A person's own checks forget it only on success; the
// shared PIN-only checks never see a success that proves anything (a cashier can always type their
// own PIN), so their failures are forgotten after a quiet spell instead.
enum class FailureMemory {
    untilSuccess,
    quietPeriod,
};

struct FailedAttempt
{
    int remainingAttempts = 0;            // before the lock; 0 once locked
    std::optional<Timestamp> lockedUntil; // set by the failure that locks
};

// Counts wrong PINs per key (a person number, a person, the PIN-only prompt) and locks the key for
// five minutes at the fifth in a row. Kept in the register's database: closing the program does not
// buy a fresh set of guesses.
class PinAttemptLimiter final
{
public:
    static constexpr int maxFailures = 5;
    static constexpr qint64 lockSeconds = 300;

    PinAttemptLimiter(SQLite::Database &database, const Clock &clock);

    static void migrate(SQLite::Database &database);

    // Held while one check of a key runs. A second check of that key meanwhile is refused, so
    // checks started together cannot all get past the lock before the first failure is counted.
    class Claim final
    {
    public:
        Claim(const Claim &) = delete;
        Claim &operator=(const Claim &) = delete;
        ~Claim();

    private:
        friend class PinAttemptLimiter;
        Claim(std::weak_ptr<QSet<QString>> busy, QString key);

        // Weak: a check still waiting when the register closes must not touch the limiter.
        std::weak_ptr<QSet<QString>> _busy;
        QString _key;
    };

    // Throws StateError while another check of the key is under way.
    Claim claim(const QString &key);
    // The end of the key's lock while it lasts.
    std::optional<Timestamp> lockedUntil(const QString &key) const;
    FailedAttempt recordFailure(const QString &key, FailureMemory memory);
    void recordSuccess(const QString &key);

private:
    struct Entry
    {
        int failures = 0;
        std::optional<Timestamp> lastFailure;
        std::optional<Timestamp> lockedUntil;
    };

    Entry entryOf(const QString &key) const;
    void store(const QString &key, const Entry &entry);

    SQLite::Database &_database;
    const Clock &_clock;
    std::shared_ptr<QSet<QString>> _busy = std::make_shared<QSet<QString>>();
};
