#pragma once

#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

// Amounts a customer may hand over for `amount` cents, ascending, at most `count` of them: the
// amount itself, each denomination's first multiple that reaches it, and each denomination not
// below it. Coins are left out of large amounts and far-off bills of small ones; the amount itself
// always stays. Nothing for an amount below one cent.
std::vector<qint64> cashOptions(qint64 amount, const std::vector<qint64> &denominations, int count);

// The built-in bills and coins, in cents, of a currency: pesos for any code but US dollars.
const std::vector<qint64> &denominationsOf(const QString &currencyCode);

// Change in the fewest pieces, largest first, as (denomination, count); a rest no denomination
// covers comes last as (rest, 1).
std::vector<std::pair<qint64, int>> changeBreakdown(qint64 change, const std::vector<qint64> &denominations);
