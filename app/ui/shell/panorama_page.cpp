/*
 * Builds the dashboard page by wiring the register's stores into the sources PanoramaScreen draws
 * from. The time, the primary currency and the suggestions are handed over as functions, so they
 * are read at each ask, while the branch list and the register's own branch are copied once, when
 * the page is built. Branch sales can be fetched when the register has a fetcher for them. The
 * lambdas hold references to the register's clock and currencies, so the register must outlive the
 * page.
 */
#include "ui/shell/panorama_page.h"

#include "data/branches/branch_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/intelligence/si_actions.h"
#include "data/panorama/panorama_sales.h"
#include "data/settings/business_settings_repository.h"
#include "domain/base/clock.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "ui/panorama/panorama_screen.h"
#include "ui/sale/screen/sale_screen.h"

#include <memory>

namespace {

// Both arguments are taken by value so that they live in the coroutine's frame while the fetch is
// suspended; references could dangle by then.
QCoro::Task<std::vector<PanoramaSale>> fetchPanoramaSales(BranchSalesFetcher fetch, QString branchId)
{
    const std::vector<Json> entries = co_await fetch(std::move(branchId));
    co_return panoramaSalesFromServer(entries);
}

// What the pending suggestions put at stake and what approving them brought this month. The
// pending list is the register's memo, so a redraw gathers nothing while nothing changed.
PanoramaSuggestions panoramaSuggestionsOf(SiActions &actions, Timestamp now)
{
    const QDateTime local = now.toDateTime().toLocalTime();
    PanoramaSuggestions figures;
    const std::shared_ptr<const SiSuggestionList> pending = actions.pendingCached(local);
    // Without a list the pending figures keep their defaults; the recovered amount is read either
    // way.
    if (pending) {
        figures.pending = int(pending->size());
        for (const SiSuggestion &suggestion : *pending) {
            // Other kinds count in `pending` but add to neither sum. A stockout of 300, a reorder
            // of 200 and an expiry of 50 make pending 3, raise atRisk by 500 and shrinkage by 50.
            switch (suggestion.insight.kind) {
            case InsightKind::stockout:
            case InsightKind::reorder:
                figures.atRisk += suggestion.insight.impact;
                break;
            case InsightKind::expiry:
                figures.shrinkage += suggestion.insight.impact;
                break;
            default:
                break;
            }
        }
    }
    figures.recovered = actions.recoveredThisMonth(local);
    return figures;
}

} // namespace

// No parent is passed to the screen, so whoever places the page takes it over.
QWidget *panoramaPage(Register &reg, FileSelectorPlugin *files, SiRights rights)
{
    auto data = std::make_shared<PanoramaData>(
        PanoramaData::Stores{reg.database(), reg.customers(), reg.suppliers()});
    std::vector<PanoramaBranch> branches;
    for (const Branch &branch : reg.branches().all()) {
        branches.push_back({branch.id, branch.name});
    }
    std::optional<PanoramaBranch> own;
    if (const std::optional<Branch> mine = reg.branches().mine()) {
        own = PanoramaBranch{mine->id, mine->name};
    }
    std::optional<PanoramaFetcher> fetcher;
    if (const std::optional<BranchSalesFetcher> &fetch = reg.branchSales()) {
        // The fetcher is copied out of the register's optional, so the page keeps the one it was
        // built with.
        fetcher = [fetch = *fetch](QString branchId) {
            return fetchPanoramaSales(fetch, std::move(branchId));
        };
    }
    CurrencyRepository &currencies = reg.currencies();
    // The person who passed the gate sees the findings their rights allow, as on the suggestions page.
    auto actions = std::make_shared<SiActions>(siActionStoresOf(reg), rights);
    const Clock &clock = reg.clock();
    PanoramaLogic::Sources sources{
        .data = *data,
        .branches = std::move(branches),
        .own = std::move(own),
        .fetcher = std::move(fetcher),
        .now = [&clock] { return clock.now(); },
        .currency = [&currencies] { return currencies.readCurrencies().primary.code; },
        .suggestions = [actions](Timestamp now) { return panoramaSuggestionsOf(*actions, now); },
    };
    auto *screen =
        new PanoramaScreen(std::move(sources), {.currencies = reg.currencyCatalog(),
                                                .branding = brandingFor(reg.settings().read()),
                                                .files = files,
                                                .clock = &clock,
                                                .runAction = [](const QString &id) { runSaleAction(id); }});
    // The stores the dashboard reads live as long as the page.
    QObject::connect(screen, &QObject::destroyed, screen, [data] {});
    return screen;
}
