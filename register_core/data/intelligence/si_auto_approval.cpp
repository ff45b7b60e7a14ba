// Approving what the organisation's autonomy policy allows without a person.
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_actions.h"
#include "data/intelligence/si_pending_memo.h"
#include "data/stock/stock_sqlite.h"

#include <cmath>

namespace {

constexpr qint64 weekSeconds = 604800;

// Price findings that compare with other shops or run a test are always someone's call.
bool isPriceStudy(InsightKind kind)
{
    return kind == InsightKind::zonePrice || kind == InsightKind::priceTest
           || kind == InsightKind::priceTestResult;
}

} // namespace

// Tests run from general to specific: the family's autonomy level, the suggestion kind, certainty,
// then that kind's own limit. `spent` goes in and out: an accepted reorder adds its cost, so the
// next call sees a smaller remaining budget.
bool SiActions::allowedAlone(const SiSuggestion &suggestion, const SiPolicy &policy, qint64 &spent) const
{
    const SiInsight &insight = suggestion.insight;
    if (policy.levelOf(familyOf(insight.kind)) != SiLevel::autoLevel) {
        return false;
    }
    if (suggestion.kind == SiSuggestionKind::other || suggestion.kind == SiSuggestionKind::addProduct) {
        return false;
    }
    // Certainty is a fraction and the policy's minimum a percentage: 0.9 becomes 90 and passes a
    // minimum of 80.
    if (insight.certainty * 100 < policy.minCertainty) {
        return false;
    }
    const QString productId = suggestion.productId();
    switch (suggestion.kind) {
    case SiSuggestionKind::reprice: {
        if (isPriceStudy(insight.kind)) {
            return false;
        }
        const std::optional<Product> product = _stores.catalog.findById(productId);
        if (!product) {
            return false;
        }
        // Rises and cuts count alike: from 2000 to 2200 or to 1800 is a change of 10 percent. A
        // current price of zero would give no base to divide by.
        if (insight.price && product->price > 0) {
            const double change = std::abs(static_cast<double>(*insight.price - product->price)) * 100
                                  / static_cast<double>(product->price);
            return change <= policy.maxPriceChangePct;
        }
        return true;
    }
    case SiSuggestionKind::reorder: {
        // Rounded once, after multiplying, so a fractional quantity keeps its share: 2.5 units at
        // 333 cost 833.
        const qint64 cost =
            std::llround(insight.reorder->quantity * static_cast<double>(_stores.stock.costFor(productId)));
        // No budget means no limit. With a budget of 50000 and 42000 spent, an order of 8000 still
        // fits; one of 8001 is refused and leaves `spent` as it was, so a smaller one later in the
        // list may pass.
        if (policy.weeklyOrderBudget && spent + cost > *policy.weeklyOrderBudget) {
            return false;
        }
        // Counted before the approval runs: one that then fails still uses this run's budget.
        spent += cost;
        return true;
    }
    case SiSuggestionKind::markdown: {
        const SiPromotion &promotion = *insight.promotion;
        if (promotion.discountPct > policy.maxMarkdownPct) {
            return false;
        }
        // The discount cap above holds for clearance too; only the floor at cost is lifted, and
        // only for expiry findings.
        const bool clearance = insight.kind == InsightKind::expiry && policy.clearanceBelowCost;
        return clearance || promotion.promoPrice >= _stores.stock.costFor(productId);
    }
    case SiSuggestionKind::addProduct:
    case SiSuggestionKind::other:
        break;
    }
    return false;
}

int SiActions::autoApprove(const std::optional<QDateTime> &when)
{
    if (!canDecide() || _stores.memo.isAutoApproving()) {
        return 0;
    }
    _stores.memo.setAutoApproving(true);
    // Clears the flag on every way out, an exception included; left set, it would make later runs
    // return 0 at once.
    struct Running
    {
        SiPendingMemo &memo;
        ~Running() { memo.setAutoApproving(false); }
    } running{_stores.memo};

    const QDateTime now = when.value_or(localNow());
    const SiPolicy policy = _stores.intelligence.access().policy;
    // A rolling seven days back from `now`, not a calendar week.
    qint64 spent = SiLedger(_stores.database.connection())
                       .automaticOrderCostSince(Timestamp::fromDateTime(now).plusSeconds(-weekSeconds));
    // Held here: each approval expires the memo's list while this walk still reads it.
    const std::shared_ptr<const SiSuggestionList> pending = pendingCached(now);
    SiApproveOptions alone;
    alone.automatic = true;
    alone.now = now;
    int approved = 0;
    for (const SiSuggestion &suggestion : *pending) {
        // The policy check comes first, so a refused suggestion is not approved at all; one whose
        // approval fails is left out of the count.
        if (allowedAlone(suggestion, policy, spent) && approve(suggestion, alone).ok) {
            ++approved;
        }
    }
    return approved;
}
