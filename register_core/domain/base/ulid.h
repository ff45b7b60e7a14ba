#pragma once

#include <QString>

#include <cstdint>

class Clock;
class RandomSource;

// Identifiers of 26 lower-case Crockford base32 characters: 10 of millisecond time, 16 random.
// The random part needs to be unique, not secret: it is drawn from the source once, and each later
// id adds one to it, so the ids of one generator never repeat and those of one millisecond sort in
// the order they were made; another process draws its own start.
class UlidGenerator final
{
public:
    UlidGenerator(const Clock &clock, RandomSource &random);

    QString next();

private:
    const Clock &_clock;
    RandomSource &_random;
    bool _drawn = false;
    // The 80 random bits: the top 16 and the low 64.
    std::uint16_t _high = 0;
    std::uint64_t _low = 0;
};

// An id drawn from another one rather than from chance: the time of `from` when it is an id of this
// form, the rest a hash of `from` and `part`. Every road that derives it again gets the same id, and
// two parts of one origin get two.
QString derivedUlid(const QString &from, int part);
