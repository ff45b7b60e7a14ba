#include "data/events/store_projections.h"

#include "data/branches/branch_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/customers/customer_repository.h"
#include "data/stock/stock_sqlite.h"

void routeCatalogEvents(EventProjections &projections, StoreAccess<CatalogSqlite> catalog)
{
    routePulledEvents(projections, QStringLiteral("catalog"),
                      {EventType::productSaved, EventType::productBranchPrice}, std::move(catalog));
}

void routeCustomerEvents(EventProjections &projections, StoreAccess<CustomerRepository> customers)
{
    routePulledEvents(projections, QStringLiteral("customers"),
                      {EventType::customerSaved, EventType::saleRecorded, EventType::creditPayment,
                       EventType::saleVoided, EventType::saleRefunded},
                      std::move(customers));
}

QString myBranchId(const BranchRepository &branches, const QString &identityBranchId)
{
    const std::optional<Branch> mine = branches.mine();
    return mine ? mine->id : identityBranchId;
}

void routeStockEvents(EventProjections &projections, StoreAccess<StockSqlite> stock,
                      StoreAccess<BranchRepository> branches, StockRouteContext context)
{
    auto project = [stock, branches, context = std::move(context)](const Event &event) {
        StockSqlite &store = stock();
        const QString branchId = myBranchId(branches(), context.identityBranchId);
        const bool effects = context.inventoryEnabled ? context.inventoryEnabled() : true;
        store.applyEvent(event, effects, branchId, context.registerId);
        if (event.type() != EventType::inventoryMovement) {
            return;
        }
        const std::optional<InventoryMovement> received = store.receiveTransferEvent(
            branchId, event.payload(), event.branchId(), eventTypeKey(EventType::inventoryMovement));
        if (received && context.record) {
            const Event recorded =
                context.record(EventType::inventoryMovement, StockSqlite::payloadFor(*received), {});
            store.attachEvent(received->id, recorded.id());
        }
    };
    projections.on({EventType::saleRecorded, EventType::saleVoided, EventType::saleRefunded,
                    EventType::inventoryMovement},
                   QStringLiteral("stock"), ProjectionReach::pulled, project,
                   [stock = std::move(stock), branches = std::move(branches)] {
                       stock();
                       branches();
                   });
}
