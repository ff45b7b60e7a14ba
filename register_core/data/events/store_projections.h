#pragma once

#include "data/events/event_projections.h"
#include "data/events/events_types.h"

#include <QString>

#include <array>
#include <functional>
#include <initializer_list>

class BranchRepository;
class BusinessSettingsRepository;
class CashMovementRepository;
class CatalogSqlite;
class CustomerRepository;
class KitRepository;
class SalesIntelligenceStore;
class ShiftRepository;
class StockSqlite;

// A store as a route reaches it: reading it may make it, with its tables.
template <typename Store> using StoreAccess = std::function<Store &()>;

// Pulled events of `types` go to the store's `applyEvent`; preparing the pulled routes makes the
// store, so that its tables exist before a page's savepoint could roll them back.
template <typename Store>
void routePulledEvents(EventProjections &projections, const QString &name,
                       std::initializer_list<EventType> types, StoreAccess<Store> store)
{
    projections.on(
        types, name, ProjectionReach::pulled, [store](const Event &event) { store().applyEvent(event); },
        [store] { store(); });
}

// Products and branch prices of every branch, first of all: later projections find the products.
void routeCatalogEvents(EventProjections &projections, StoreAccess<CatalogSqlite> catalog);

// Customer credit follows customers, sales, payments, voids and refunds of every register. A sale
// recorded here reaches it as a follow-up, when the sale names a customer.
void routeCustomerEvents(EventProjections &projections, StoreAccess<CustomerRepository> customers);

// This register's branch: the one flagged as mine, else the identity's.
QString myBranchId(const BranchRepository &branches, const QString &identityBranchId);

// What the stock route needs to know about this register.
struct StockRouteContext
{
    QString identityBranchId;
    QString registerId;
    // Stock follows other registers' sales only while this is true; empty means always.
    std::function<bool()> inventoryEnabled;
    // Records the receipt of a transfer sent to this branch; empty receives nothing.
    EventRecorder record;
    // A sale recorded here takes stock only when this is true as it is recorded; empty means always.
    std::function<bool()> ownSalesTakeStock{};
};

// Stock follows other registers' sales only while the business keeps inventory; a business
// without settings yet does. The wizard's answers say the same as the whole settings at a fraction
// of the reading, which matters once per pulled event.
std::function<bool()> pulledStockSwitch(const BusinessSettingsRepository &settings);
// A sale recorded here takes stock only once the settings are complete and say so, as the checkout
// reads them.
std::function<bool()> ownSaleStockSwitch(const BusinessSettingsRepository &settings);

// Where the stock route finds what a sold product takes off the shelf.
struct StockRouteStores
{
    StoreAccess<StockSqlite> stock;
    StoreAccess<BranchRepository> branches;
    StoreAccess<CatalogSqlite> catalog;
    StoreAccess<KitRepository> kits;
};

// Takes every sale out of stock by one road, a sale recorded here as a follow-up and another
// register's of this branch as it is pulled; applies other registers' voids, refunds and
// movements once each, and receives transfers sent to this branch, recording the receipt as a new
// "inventory.movement" of this register.
void routeStockEvents(EventProjections &projections, const StockRouteStores &stores,
                      StockRouteContext context);

// The cash a sale recorded here took: its shift's journal, and foreign bills in their own drawer.
// Another register's sale went into that register's drawer, in its own shift: it reaches no
// journal here.
void routeSaleCashEvents(EventProjections &projections, const StoreAccess<ShiftRepository> &shifts,
                         const StoreAccess<CashMovementRepository> &movements);

// What the history the summaries, the dashboard and the suggestions read keeps of the branch.
inline constexpr std::array<EventType, 4> branchHistoryTypes{
    EventType::saleRecorded, EventType::saleVoided, EventType::shiftClosed, EventType::supplierDelivery};

// The branch's other registers' sales, voids, shift closes and deliveries go into that history once
// each, as a pull applies them and as a rebuild from the server replays them: the pull cursor is past
// them, so a road that left them out would lose them for good. The first of them makes the store.
void routeBranchHistoryEvents(EventProjections &projections,
                              const StoreAccess<SalesIntelligenceStore> &intelligence,
                              const StoreAccess<BranchRepository> &branches, const QString &identityBranchId,
                              const QString &registerId);
