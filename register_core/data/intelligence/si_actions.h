#pragma once

#include "data/intelligence/si_action_stores.h"
#include "data/intelligence/si_decision_repository.h"
#include "data/intelligence/si_ledger.h"
#include "data/intelligence/si_snapshot.h"
#include "data/intelligence/si_suggestion.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

enum class CashierRole;

// Who is using the suggestions: only owners and administrators (and the automatic approval the
// organisation switched on) decide, and only they see the findings about people.
enum class SiRights { view, decide };

SiRights siRightsOf(CashierRole role);

// What an approval answers the person.
struct SiApproval
{
    QString message;
    bool ok = false;
};

// The pending suggestions gathered one source at a time, for a caller on the interface thread that
// lets the event loop have its turn between two sources. Made by `SiActions::beginGathering`.
struct SiPendingGathering
{
    QDateTime now;
    // Decided keys and recorded events at its start: what changes meanwhile expires the kept list.
    qint64 decided = 0;
    qint64 recorded = 0;
    std::size_t next = 0;
    std::vector<SiInsight> insights;
    std::shared_ptr<void> scratch;
};

struct SiApproveOptions
{
    // Taken by the autonomy policy, not a person.
    bool automatic = false;
    // Local time; the clock's when absent. Dates a markdown's end.
    std::optional<QDateTime> now;
    // Replaces the proposed promotion price (markdown) or branch price (reprice), in cents.
    std::optional<qint64> price;
    // Replaces the proposed order quantity (reorder).
    std::optional<double> quantity;
};

// The suggestions of one open register: the pending list, and approving, dismissing and undoing
// one. Cheap to make; the pending list is memoised by the register. Each approval is carried out
// and decided in one unit of the event log, so a failure leaves neither the change nor the decision.
// Everything runs synchronously on the UI thread, which is why one key is decided once.
class SiActions final
{
public:
    SiActions(SiActionStores stores, SiRights rights);

    SiRights rights() const { return _rights; }
    bool canDecide() const { return _rights == SiRights::decide; }

    // The pending suggestions at the local time `now`, highest priority first: the memo's own list
    // while it holds, else gathered afresh. The same object comes back while nothing changed, so
    // callers may compare pointers. Findings about people are left out for viewers.
    std::shared_ptr<const SiSuggestionList> pendingCached(const QDateTime &now);
    // Gathers every undecided suggestion afresh, findings about people included.
    SiSuggestionList pending(const QDateTime &now);
    // Whether the memo holds the pending list at `now`: `pendingCached` would gather nothing.
    bool pendingHolds(const QDateTime &now) const;
    // `pendingCached`'s gathering in slices: `gatherNext` runs one source, or one slice of a source
    // that says it is unfinished, and answers whether any is left; `keepGathered` then ranks the
    // findings and keeps the list in the memo, the same list `pendingCached` makes at that `now`. The
    // gathering holds no reference to this object.
    SiPendingGathering beginGathering(const QDateTime &now);
    bool gatherNext(SiPendingGathering &gathering);
    void keepGathered(SiPendingGathering gathering);
    // The decision key of an insight at the local time `now`.
    static QString keyOf(const SiInsight &insight, const QDateTime &now);

    // Carries the suggestion out and records it as approved. A refusal (no product, no supplier, a
    // key decided meanwhile) answers without ok and records nothing. Throws StateError for a viewer.
    SiApproval approve(const SiSuggestion &suggestion, const SiApproveOptions &options = {});
    // Records the decision "dismissed". Throws StateError for a viewer.
    void dismiss(const SiSuggestion &suggestion);
    // Reverses an approval made on this register, all or nothing: the promotion is switched off, the
    // order cancelled, a branch price put back, an added product taken out; then the key is free
    // here again. Throws StateError for a viewer, or when an order has been received completely,
    // before anything changes.
    void undo(const SiSuggestion &suggestion, const std::optional<QString> &orderId,
              const std::optional<QString> &promotionId);
    // Whether `undo` can reverse an approval of this suggestion made here.
    bool canUndo(const SiSuggestion &suggestion) const;
    // Approves what the autonomy policy allows, in ranked order; the number approved. 0 for a viewer.
    int autoApprove(const std::optional<QDateTime> &now = std::nullopt);

    // The purchase-order or promotion id the last approval through this object created.
    const std::optional<QString> &lastReference() const { return _lastReference; }

    // The impact of this month's approvals, in cents.
    qint64 recoveredThisMonth(const QDateTime &now) const;
    // Decisions of the last 30 days.
    SiDecisionCounts followed(const QDateTime &now) const;
    SiLedgerSummary ledgerSummary(const QDateTime &now) const;

    // What the register suggests, decided and learned, for the server, at the local time `now`:
    // the first 200 pending suggestions (the indicators count them all), the month's ledger, what
    // `learn` judged and measured, and how the last 28 days' sales were paid.
    SiSnapshot snapshot(const QDateTime &now, const SiSnapshotLearner &learn = {});

private:
    enum class Decision { approved, dismissed };

    QDateTime localNow() const;
    void requireDecider() const;
    // The undecided suggestions among `insights`, highest priority first.
    SiSuggestionList ranked(const QDateTime &now, std::vector<SiInsight> insights) const;
    void remember(const QDateTime &now, qint64 decided, qint64 recorded, SiSuggestionList all);
    SiApproval approveAddProduct(const SiSuggestion &suggestion, const SiApproveOptions &options);
    SiApproval approveReprice(const SiSuggestion &suggestion, const SiApproveOptions &options);
    SiApproval approveReorder(const SiSuggestion &suggestion, const SiApproveOptions &options);
    SiApproval approveMarkdown(const SiSuggestion &suggestion, const SiApproveOptions &options,
                               const QDateTime &now);
    // Records the decision and applies it here at once; an approval first writes its ledger row
    // with its order's cost and what an undo puts back.
    void recordDecision(const SiSuggestion &suggestion, Decision decision, const SiApproveOptions &options,
                        const std::optional<QString> &reference, qint64 cost = 0,
                        const std::optional<Json> &restore = std::nullopt);
    // Whether the autonomy policy lets the suggestion be approved alone; counts an order's cost
    // into `spent`.
    bool allowedAlone(const SiSuggestion &suggestion, const SiPolicy &policy, qint64 &spent) const;

    SiActionStores _stores;
    SiRights _rights;
    std::optional<QString> _lastReference;
};
