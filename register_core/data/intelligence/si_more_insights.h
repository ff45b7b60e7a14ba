#pragma once

#include "intelligence/si_insight.h"

#include <vector>

class SiFindingsContext;

// The store's findings beyond the engine's own, in this order: slow hours, cannibalisation, shrink,
// suppliers. Each detector stands alone: one that fails (a table missing, a broken row) is logged and
// leaves the others' findings, so the pending list never breaks on one of them.
std::vector<SiInsight> moreInsights(const SiFindingsContext &context);
