#pragma once

#include "data/intelligence/cash_options.h"

#include <QtGlobal>

#include <utility>
#include <vector>

// Change in the fewest pieces, largest first, as (denomination, count); a rest no denomination
// covers comes last as (rest, 1).
std::vector<std::pair<qint64, int>> changeBreakdown(qint64 change, const std::vector<qint64> &denominations);
