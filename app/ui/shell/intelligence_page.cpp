#include "ui/shell/intelligence_page.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/intelligence/si_actions.h"
#include "domain/base/clock.h"
#include "domain/business/cashier.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "ui/intelligence/intelligence_screen.h"
#include "ui/products/stock_adjustment.h"

#include <QPointer>

namespace {

// Counts one product by hand, as the products screen does, when it is still in the catalogue.
QCoro::Task<> countProductStock(QPointer<QWidget> context, ProductsStores stores, QString productId)
{
    const std::optional<Product> product = stores.catalog.findById(productId);
    if (!product || !context) {
        co_return;
    }
    QCoro::Task<std::optional<InventoryMovement>> adjusting =
        adjustStock(context, stores, *product, InventoryMovementType::adjustment);
    co_await std::move(adjusting);
}

} // namespace

QWidget *intelligencePage(Register &reg, const Cashier &allowed, ShellAutonomySwitch onAutonomy)
{
    const SiRights rights = siRightsOf(allowed.role);
    IntelligenceScreenInputs inputs{
        .actions = std::make_unique<SiActions>(siActionStoresOf(reg), rights),
        .catalog = reg.catalog(),
        .stock = reg.stock(),
        .intelligence = reg.intelligence(),
        .currencies = reg.currencyCatalog(),
        .clock = reg.clock(),
        .canManage = rights == SiRights::decide,
        .onAutonomy = std::move(onAutonomy),
        .countStock = [stores = productsStoresOf(reg)](QPointer<QWidget> context, QString productId) {
            return countProductStock(std::move(context), stores, std::move(productId));
        }};
    return new IntelligenceScreen(std::move(inputs));
}

int pendingSuggestionsFor(Register &reg, const Cashier &cashier)
{
    SiActions actions(siActionStoresOf(reg), siRightsOf(cashier.role));
    return int(actions.pendingCached(reg.clock().now().toDateTime().toLocalTime())->size());
}
