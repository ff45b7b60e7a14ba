#pragma once

#include "intelligence/si_insight.h"

#include <optional>
#include <vector>

// Whether one cashier's window is out of line with the shop's history windows: too many voids, or
// closes that keep coming up short. A robust z-score picks the behaviour above normal, then an
// isolation forest's empirical p-value over the history decides; nothing under 19 history windows
// or above p = 0.05. A tie between the two p-values reads as voids.
std::optional<CashAnomaly> detectCashAnomaly(const std::vector<CashWindow> &history,
                                             const CashWindow &window);

// Each 0 when its divisor is below 1.
double voidRateOf(const CashWindow &window);
double shortCloseRateOf(const CashWindow &window);
double shortagePerSaleOf(const CashWindow &window);

// The element at index length / 2 of a sorted copy: the upper middle for an even length. 0 for an
// empty list.
double upperMedian(std::vector<double> values);
// (x − median) / the median absolute deviation, or, when that is 0, / (|max − median| / 2 + 1e-6).
double robustExcess(double x, const std::vector<double> &values);
