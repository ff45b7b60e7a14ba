#pragma once

#include "session/product_photos.h"

class Clock;
class CurrencyCatalog;
class RandomSource;
class UlidGenerator;

// What a register borrows from the application for its whole life: time, identifiers, the
// currency catalogue whose primary currency every money text reads, and the randomness of PIN
// salts.
struct RegisterContext
{
    const Clock &clock;
    UlidGenerator &ids;
    CurrencyCatalog &currencies;
    RandomSource &random;
    // None where no photo store can exist (tests, tools); reading `productImages` then throws.
    ProductPhotosFactory productImages{};
};
