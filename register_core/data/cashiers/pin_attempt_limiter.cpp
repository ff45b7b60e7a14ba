#include "pin_attempt_limiter.h"

#include "domain/clock.h"
#include "domain/errors.h"

PinAttemptLimiter::PinAttemptLimiter(const Clock &clock)
    : _clock(clock)
{
}

PinAttemptLimiter::Claim::Claim(std::weak_ptr<QSet<QString>> busy, QString key)
    : _busy(std::move(busy))
    , _key(std::move(key))
{
}

PinAttemptLimiter::Claim::~Claim()
{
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
    const auto found = _entries.constFind(key);
    if (found == _entries.constEnd() || !found->lockedUntil || !(_clock.now() < *found->lockedUntil)) {
        return std::nullopt;
    }
    return found->lockedUntil;
}

FailedAttempt PinAttemptLimiter::recordFailure(const QString &key, FailureMemory memory)
{
    const Timestamp now = _clock.now();
    Entry &entry = _entries[key];
    if (memory == FailureMemory::quietPeriod && entry.lastFailure
        && !(now < entry.lastFailure->plusSeconds(lockSeconds))) {
        entry.failures = 0;
    }
    entry.lastFailure = now;
    entry.failures += 1;
    if (entry.failures < maxFailures) {
        return FailedAttempt{maxFailures - entry.failures, std::nullopt};
    }
    // The count starts afresh once the lock has run out.
    entry.failures = 0;
    entry.lockedUntil = now.plusSeconds(lockSeconds);
    return FailedAttempt{0, entry.lockedUntil};
}

void PinAttemptLimiter::recordSuccess(const QString &key)
{
    _entries.remove(key);
}
