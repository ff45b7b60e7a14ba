/*
 * Turns the findings of an ordered list of sources into the ranked list of pending suggestions and
 * keeps it in a memo shared across the register. A gathering loads the intelligence store, asks
 * the sources one after another, then drops what is already decided and sorts the rest by learned
 * priority. It can run in one go or in slices, and both ways end in the same ranking step. The
 * memo is stamped with the decision count taken before the sources ran, so a later decision makes
 * the kept list stale. Dismissals, decision keys and the ledger's monthly figures are handled here
 * too.
 */
#include "data/intelligence/si_actions.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/events/event_log.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_learner_reading.h"
#include "data/intelligence/si_pending_memo.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/business/cashier.h"
#include "domain/cash/currency_catalog.h"

#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// The three kinds whose findings stand for a price or an hour rather than what approving does.
bool keyedByInsightKind(InsightKind kind)
{
    return kind == InsightKind::zonePrice || kind == InsightKind::priceTest || kind == InsightKind::slowHours;
}

// An engine reorder gives way to the network's weather-driven one for the same product.
std::vector<SiInsight> withoutReordersWeatherCovers(std::vector<SiInsight> insights)
{
    // The products are collected in a pass of their own because a weather finding may stand after
    // the reorder it replaces.
    std::set<std::string> weather;
    for (const SiInsight &insight : insights) {
        if (insight.kind == InsightKind::weatherDemand) {
            weather.insert(insight.productId);
        }
    }
    if (weather.empty()) {
        return insights;
    }
    // Only insights that carry a reorder go: if a product has an engine reorder, a weather reorder
    // and a price finding, the last two stay.
    std::erase_if(insights, [&weather](const SiInsight &insight) {
        return insight.reorder && insight.kind != InsightKind::weatherDemand
               && weather.contains(insight.productId);
    });
    return insights;
}

} // namespace

// A role other than owner or administrator gets the viewer's rights, so a role added later cannot
// decide until it is named here.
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
    const qint64 decided = _stores.decisions.decidedCount();
    if (!_stores.memo.holds(now, decided)) {
        SiSuggestionList all = pending(now);
        remember(now, decided, _stores.memo.recorded(), std::move(all));
    }
    // The memo keeps both lists, so a viewer and an owner can share one gathering and rights only
    // choose which list is handed out.
    return canDecide() ? _stores.memo.all() : _stores.memo.withoutPeople();
}

bool SiActions::pendingHolds(const QDateTime &now) const
{
    return _stores.memo.holds(now, _stores.decisions.decidedCount());
}

void SiActions::remember(const QDateTime &now, qint64 decided, qint64 recorded, SiSuggestionList all)
{
    // The viewers' copy has to be made before `all` is moved into the memo below. Copying keeps
    // the ranked order.
    SiSuggestionList forAnyone;
    std::copy_if(all.begin(), all.end(), std::back_inserter(forAnyone),
                 [](const SiSuggestion &suggestion) { return !isAboutPeople(suggestion.insight.kind); });
    _stores.memo.store(now, decided, recorded, std::make_shared<const SiSuggestionList>(std::move(all)),
                       std::make_shared<const SiSuggestionList>(std::move(forAnyone)));
}

SiSuggestionList SiActions::pending(const QDateTime &now)
{
    SiPendingGathering gathering = beginGathering(now);
    // The body is empty because each call in the condition does one slice of the work.
    while (gatherNext(gathering)) {
    }
    return ranked(now, std::move(gathering.insights));
}

SiPendingGathering SiActions::beginGathering(const QDateTime &now)
{
    // Loading comes before the sources run, and the two counts below are taken at the start, so a
    // decision made between slices is not mistaken for one the list already reflects.
    _stores.intelligence.load(_stores.currencies.primary().code);
    return SiPendingGathering{.now = now,
                              .decided = _stores.decisions.decidedCount(),
                              .recorded = _stores.memo.recorded(),
                              .insights = {},
                              .scratch = {}};
}

bool SiActions::gatherNext(SiPendingGathering &gathering)
{
    if (gathering.next >= _stores.sources.size()) {
        return false;
    }
    // This function and `unfinished` live only for this call and are passed by reference, so a
    // source must not keep the `SiGathering` after it returns.
    const std::function<std::string(const std::string &)> describe = [this](const std::string &productId) {
        const std::optional<Product> product = _stores.catalog.findById(QString::fromStdString(productId));
        return product ? product->description.toStdString() : productId;
    };
    // The position moves on before the source runs, so if the source throws, a further call goes
    // on with the next one.
    const std::size_t index = gathering.next++;
    bool unfinished = false;
    std::vector<SiInsight> more = _stores.sources[index](SiGathering{.now = gathering.now,
                                                                     .sofar = gathering.insights,
                                                                     .nameOf = describe,
                                                                     .scratch = gathering.scratch,
                                                                     .unfinished = unfinished});
    // Findings are appended after the source has returned, so `sofar` does not change under it. A
    // source asked again also finds its own earlier slices there.
    std::move(more.begin(), more.end(), std::back_inserter(gathering.insights));
    // Source 2 first moves `next` to 3; if it is unfinished, `next` goes back to 2, and the answer
    // is true even when it is the last source.
    if (unfinished) {
        gathering.next = index;
    }
    return gathering.next < _stores.sources.size();
}

void SiActions::keepGathered(SiPendingGathering gathering)
{
    gathering.scratch.reset();
    SiSuggestionList all = ranked(gathering.now, std::move(gathering.insights));
    remember(gathering.now, gathering.decided, gathering.recorded, std::move(all));
}

SiSuggestionList SiActions::ranked(const QDateTime &now, std::vector<SiInsight> insights) const
{
    // Keys are read at ranking time, so a suggestion decided while the slices were running is left
    // out.
    const QSet<QString> decided = _stores.decisions.decidedKeys();
    // This runs before the decided keys are dropped, so a weather reorder hides the engine's one
    // even when it has itself been decided.
    insights = withoutReordersWeatherCovers(std::move(insights));
    const SiSuggestionLearner learner = readSuggestionLearner(_stores.database.connection(), now);
    SiSuggestionList suggestions;
    for (SiInsight &insight : insights) {
        QString key = keyOf(insight, now);
        if (decided.contains(key)) {
            continue;
        }
        const qint64 priority = suggestionPriority(insight, learner.weight(nameOf(insight.kind)));
        const SiSuggestionKind kind = suggestionKindOf(insight);
        suggestions.push_back(SiSuggestion{
            .priority = priority, .key = std::move(key), .kind = kind, .insight = std::move(insight)});
    }
    // Stable, so equal priorities keep the order of their sources: 50, 80, 50 becomes 80, then the
    // first 50, then the second.
    std::stable_sort(suggestions.begin(), suggestions.end(),
                     [](const SiSuggestion &a, const SiSuggestion &b) { return a.priority > b.priority; });
    return suggestions;
}

QString SiActions::keyOf(const SiInsight &insight, const QDateTime &now)
{
    // A key the finding brings itself wins; otherwise the key is built from a kind name, the
    // product and `now`.
    if (insight.key) {
        return QString::fromStdString(*insight.key);
    }
    const QString name = keyedByInsightKind(insight.kind) ? QString::fromUtf8(nameOf(insight.kind))
                                                          : kindName(suggestionKindOf(insight));
    return SiDecisionRepository::keyFor(name, QString::fromStdString(insight.productId), now);
}

void SiActions::requireDecider() const
{
    if (!canDecide()) {
        throw StateError(QStringLiteral("Solo un dueño o un administrador decide las recomendaciones."));
    }
}

void SiActions::dismiss(const SiSuggestion &suggestion)
{
    requireDecider();
    // Decided meanwhile (here or pulled): the first decision stands.
    if (_stores.decisions.decidedKeys().contains(suggestion.key)) {
        return;
    }
    _stores.log.recordTogether([&] { recordDecision(suggestion, Decision::dismissed, {}, std::nullopt); });
}

qint64 SiActions::recoveredThisMonth(const QDateTime &now) const
{
    return ledgerSummary(now).month;
}

SiDecisionCounts SiActions::followed(const QDateTime &now) const
{
    // 30 × 24 × 60 × 60 seconds: a window that rolls with `now`, unlike the ledger's calendar
    // month.
    constexpr qint64 thirtyDays = 2592000;
    return _stores.decisions.counts(Timestamp::fromDateTime(now).plusSeconds(-thirtyDays));
}

SiLedgerSummary SiActions::ledgerSummary(const QDateTime &now) const
{
    // Midnight of the first day in the zone of `now` itself: 15 March 14:30 gives 1 March 00:00
    // there.
    const QDateTime monthStart(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0), now.timeZone());
    return SiLedger(_stores.database.connection()).summarySince(Timestamp::fromDateTime(monthStart));
}

QDateTime SiActions::localNow() const
{
    return _stores.clock.now().toDateTime().toLocalTime();
}
