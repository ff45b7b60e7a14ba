#pragma once

#include "domain/base/timestamp.h"

#include <QString>

class RandomSource;

// A card charge's id: 26 upper-case Crockford characters, 10 of millisecond time and 16 random.
// Upper case keeps charge ids apart from the lower-case ids of events and records.
QString generateChargeId(RandomSource &random, Timestamp at);
