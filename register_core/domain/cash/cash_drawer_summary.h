#pragma once

#include <QString>

// What one currency of one shift's drawer is made of.
struct CashDrawerSummary
{
    QString currency;
    qint64 openingFloat = 0; // only the primary currency opens with a float
    qint64 fromSales = 0;    // primary cash from the journal other than the float and the movements
    qint64 deposits = 0;
    qint64 withdrawals = 0;
};
