#pragma once

#include <QtGlobal>

// What the customers owe the shop, all together.
struct CustomerDebt
{
    int customers = 0; // customers with a positive balance
    qint64 total = 0;  // the sum of those balances
};
