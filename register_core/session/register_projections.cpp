/*
 * Connects event types to the stores that apply them, in the projection table owned by the event
 * log. Registration passes accessors instead of stores, so a late store is not created until an
 * event or the table asks for it. The callbacks keep references into `RegisterStores`, which
 * cannot be copied, and so they are valid just as long as that object lives.
 */
#include "session/register_projections.h"

#include "data/events/store_projections.h"
#include "session/register_stores.h"

#include <QLoggingCategory>

namespace {

// Gives skipped decisions their own Qt logging category, so their warnings can be filtered by this
// name.
Q_LOGGING_CATEGORY(decisionLog, "lumaro.si.decisions")

template <typename Store> StoreAccess<Store> lateAccess(LateStore<Store> &store)
{
    // Calling `get` inside the lambda delays creation; calling it outside would create the tables
    // while the register opens.
    return [&store]() -> Store & { return store.get(); };
}

// Wraps a store that already exists in the same accessor type, so the routing functions need not
// tell the two kinds apart.
template <typename Store> StoreAccess<Store> eagerAccess(Store &store)
{
    return [&store]() -> Store & { return store; };
}

// The history the sales-intelligence engine learns from: the branch's other registers' sales,
// voids, shift closes and deliveries. The store is made by the first pulled event that reaches it;
// recorded events reach it only once something made it.
void routeIntelligenceEvents(RegisterStores &stores, const Identity &identity)
{
    EventProjections &projections = stores.log.projections();
    // Capturing this local reference in the lambda binds to the store itself, so the callback
    // stays valid after the function returns.
    LateStore<SalesIntelligenceStore> &intelligence = stores.intelligence;
    projections.on(branchHistoryTypes, QStringLiteral("intelligence"), ProjectionReach::recorded,
                   [&intelligence](const Event &event) {
                       // Without this check, `get` would create the store on the first recorded
                       // event. With it, a sale recorded before anything has read the store is
                       // passed over here.
                       if (intelligence.isMade()) {
                           intelligence.get().apply(event);
                       }
                   });
    // Pulled events go through `lateAccess`, with no such check, so they do create the store.
    routeBranchHistoryEvents(projections, lateAccess(intelligence), lateAccess(stores.branches),
                             identity.branchId, identity.registerId);
}

// Suggestion decisions of the branch's other registers. A decision that cannot be read is left out
// with a note in the log: one bad event of another register never stops this one's pull.
void routeDecisionEvents(EventProjections &projections, LateStore<SiDecisionRepository> &decisions)
{
    // The last callback makes the store without applying anything, which lets its table exist
    // before a pulled page opens its savepoint.
    projections.on(
        EventType::siDecision, QStringLiteral("siDecisions"), ProjectionReach::pulled,
        [&decisions](const Event &event) {
            // Checked before `get`, so an unreadable decision does not reach `applyEvent`.
            // Returning normally, not throwing, lets the pull go on to the next event.
            if (!SiDecisionRepository::isReadable(event)) {
                qCWarning(decisionLog) << "decisión" << event.id() << "ilegible: se omite";
                return;
            }
            decisions.get().applyEvent(event);
        },
        [&decisions] { decisions.get(); });
}

} // namespace

// Call order matters here: for a type that several stores take, projections run in the order
// registered, so moving a call can change what a later one reads.
void routeRegisterEvents(RegisterStores &stores, const Identity &identity)
{
    EventProjections &projections = stores.log.projections();
    routeCatalogEvents(projections, eagerAccess(stores.catalog));
    routeCustomerEvents(projections, lateAccess(stores.customers));
    routePulledEvents(projections, QStringLiteral("suppliers"),
                      {EventType::supplierSaved, EventType::supplierDelivery, EventType::supplierPayment},
                      lateAccess(stores.suppliers));
    routePulledEvents(projections, QStringLiteral("purchaseOrders"), {EventType::purchaseOrderSaved},
                      lateAccess(stores.purchaseOrders));
    // Pricing settings go to the promotion store, not to the business settings store.
    routePulledEvents(projections, QStringLiteral("promotions"),
                      {EventType::promotionSaved, EventType::pricingSettingsSaved},
                      lateAccess(stores.promotions));
    routePulledEvents(projections, QStringLiteral("departments"), {EventType::departmentSaved},
                      lateAccess(stores.departments));
    routePulledEvents(projections, QStringLiteral("kits"), {EventType::kitSaved}, lateAccess(stores.kits));
    routePulledEvents(projections, QStringLiteral("cashiers"), {EventType::cashierSaved},
                      eagerAccess(stores.cashiers));
    routePulledEvents(projections, QStringLiteral("settings"), {EventType::businessSettingsSaved},
                      eagerAccess(stores.settings));
    routeDecisionEvents(projections, stores.siDecisions);

    // Stock works with the branch, catalogue and kit stores too, so it gets an accessor for each.
    // Both switches are built over the settings store.
    routeStockEvents(projections,
                     {eagerAccess(stores.stock), lateAccess(stores.branches), eagerAccess(stores.catalog),
                      lateAccess(stores.kits)},
                     StockRouteContext{identity.branchId, identity.registerId,
                                       pulledStockSwitch(stores.settings), stores.record,
                                       ownSaleStockSwitch(stores.settings)});
    routeSaleCashEvents(projections, eagerAccess(stores.shifts), lateAccess(stores.cashMovements));
    routeIntelligenceEvents(stores, identity);
}
