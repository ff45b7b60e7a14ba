#pragma once

#include "intelligence/si_insight.h"

#include <vector>

class SiFindingsContext;

// Findings over the supplier deliveries and purchase orders of the last 180 days: a cheaper supplier
// that has shown it delivers, and a lower unit cost in larger lots. Nothing when the suppliers or their
// orders cannot be read.
std::vector<SiInsight> supplierInsights(const SiFindingsContext &context);
