#include "data/intelligence/si_actions.h"

#include "data/intelligence/si_pending_memo.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/base/timestamp.h"
#include "domain/business/cashier.h"

SiRights siRightsOf(CashierRole role)
{
    return role == CashierRole::owner || role == CashierRole::admin ? SiRights::decide : SiRights::view;
}

SiActions::SiActions(SiActionStores stores, SiRights rights)
    : _stores(stores)
    , _rights(rights)
{
}

std::shared_ptr<const SiSuggestionList> SiActions::pendingCached(const QDateTime &now)
{
    const qint64 decided = _stores.decisions.decidedKeys().size();
    if (!_stores.memo.holds(now, decided)) {
        auto all = std::make_shared<const SiSuggestionList>(pending(now));
        _stores.memo.store(now, decided, all, all);
    }
    return canDecide() ? _stores.memo.all() : _stores.memo.withoutPeople();
}

SiSuggestionList SiActions::pending(const QDateTime &)
{
    return {};
}

QString SiActions::keyOf(const SiInsight &insight, const QDateTime &now)
{
    if (insight.key) {
        return QString::fromStdString(*insight.key);
    }
    return SiDecisionRepository::keyFor(kindName(suggestionKindOf(insight)),
                                        QString::fromStdString(insight.productId), now);
}

SiApproval SiActions::approve(const SiSuggestion &, const SiApproveOptions &)
{
    return {};
}

void SiActions::dismiss(const SiSuggestion &) {}

void SiActions::undo(const SiSuggestion &, const std::optional<QString> &, const std::optional<QString> &) {}

bool SiActions::canUndo(const SiSuggestion &) const
{
    return false;
}

int SiActions::autoApprove(const std::optional<QDateTime> &)
{
    return 0;
}

qint64 SiActions::recoveredThisMonth(const QDateTime &) const
{
    return 0;
}

SiDecisionCounts SiActions::followed(const QDateTime &) const
{
    return {};
}

SiLedgerSummary SiActions::ledgerSummary(const QDateTime &) const
{
    return {};
}

QDateTime SiActions::localNow() const
{
    return _stores.clock.now().toDateTime().toLocalTime();
}
