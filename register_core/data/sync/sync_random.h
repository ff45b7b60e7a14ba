#pragma once

#include <QtGlobal>

class RandomSource;

// A uniform number in [0, 1).
double unitRandom(RandomSource &random);
// A uniform whole number from 0 to `max` inclusive.
qint64 randomUpTo(RandomSource &random, qint64 max);
