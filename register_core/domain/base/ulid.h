#pragma once

#include <QString>

class Clock;
class RandomSource;

// Identifiers of 26 lower-case Crockford base32 characters: 10 of millisecond time, 16 random.
class UlidGenerator final
{
public:
    UlidGenerator(const Clock &clock, RandomSource &random);

    QString next();

private:
    const Clock &_clock;
    RandomSource &_random;
};
