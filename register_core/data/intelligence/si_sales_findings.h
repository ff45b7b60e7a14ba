#pragma once

#include "data/intelligence/si_sale_payload.h"
#include "intelligence/si_insight.h"

#include <vector>

class SiFindingsContext;

// Findings over the sales of the last eight weeks, voided sales left out, in time order (oldest first:
// the promotion windows are found by a binary search).

// At most one: two quiet hours, with a time-window offer on a good seller or, without one, an
// announcement.
std::vector<SiInsight> slowHoursInsight(const SiFindingsContext &context,
                                        const std::vector<SiSoldSale> &sales);
// Promotions of the last 28 days whose extra sales came out of a product of their department.
std::vector<SiInsight> cannibalizationInsights(const SiFindingsContext &context,
                                               const std::vector<SiSoldSale> &sales);
// Stock counts that keep finding fewer units than the sales explain.
std::vector<SiInsight> shrinkInsights(const SiFindingsContext &context, const std::vector<SiSoldSale> &sales);
