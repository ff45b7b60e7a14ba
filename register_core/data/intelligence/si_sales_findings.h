#pragma once

#include "data/intelligence/si_history_reads.h"
#include "intelligence/si_insight.h"

#include <vector>

class SiFindingsContext;

// Findings over the sales of the last eight weeks, voided sales left out, in time order (oldest first:
// the promotion windows are found by a binary search). A line's product is its place in the
// context's `selling`: lines of products that cannot be sold tell these findings nothing.

// At most one: two quiet hours, with a time-window offer on a good seller or, without one, an
// announcement.
std::vector<SiInsight> slowHoursInsight(const SiFindingsContext &context, const SiKnownSales &sales);
// Promotions of the last 28 days whose extra sales came out of a product of their department.
std::vector<SiInsight> cannibalizationInsights(const SiFindingsContext &context, const SiKnownSales &sales);
// Stock counts that keep finding fewer units than the sales explain.
std::vector<SiInsight> shrinkInsights(const SiFindingsContext &context, const SiKnownSales &sales);
