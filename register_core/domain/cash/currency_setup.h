#pragma once

#include "domain/cash/currency.h"

#include <vector>

// The business's primary currency and the other currencies its registers take in cash.
struct CurrencySetup
{
    Currency primary;
    std::vector<Currency> additional; // never the primary, no repeats

    std::vector<Currency> all() const;
    // Keeps built-in currencies only: an unknown primary becomes pesos, unknown or repeated
    // additional codes are dropped.
    CurrencySetup restrictedToCatalog() const;
};
