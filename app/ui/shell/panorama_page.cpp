#include "ui/shell/panorama_page.h"

#include "data/branches/branch_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/panorama/panorama_sales.h"
#include "data/settings/business_settings_repository.h"
#include "domain/base/clock.h"
#include "session/register.h"
#include "ui/panorama/panorama_screen.h"
#include "ui/sale/screen/sale_screen.h"

#include <memory>

namespace {

QCoro::Task<std::vector<PanoramaSale>> fetchPanoramaSales(BranchSalesFetcher fetch, QString branchId)
{
    const std::vector<Json> entries = co_await fetch(std::move(branchId));
    co_return panoramaSalesFromServer(entries);
}

} // namespace

QWidget *panoramaPage(Register &reg, FileSelectorPlugin *files)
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
        fetcher = [fetch = *fetch](QString branchId) {
            return fetchPanoramaSales(fetch, std::move(branchId));
        };
    }
    CurrencyRepository &currencies = reg.currencies();
    const Clock &clock = reg.clock();
    PanoramaLogic::Sources sources{
        .data = *data,
        .branches = std::move(branches),
        .own = std::move(own),
        .fetcher = std::move(fetcher),
        .now = [&clock] { return clock.now(); },
        .currency = [&currencies] { return currencies.readCurrencies().primary.code; },
        // The sales-intelligence figures stay at zero until its suggestions reach the dashboard.
        .suggestions = [](Timestamp) { return PanoramaSuggestions{}; },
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
