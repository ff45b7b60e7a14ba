#pragma once

#include "data/branches/branch_repository.h"
#include "data/cash/cash_movement_repository.h"
#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_changes.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/currencies/currency_repository.h"
#include "data/customers/customer_repository.h"
#include "data/customers/customer_service.h"
#include "data/departments/department_repository.h"
#include "data/drawer/drawer_repository.h"
#include "data/events/event_log.h"
#include "data/events/event_store_sqlite.h"
#include "data/events/summaries_after_recording.h"
#include "data/held_sales/held_sales_repository.h"
#include "data/held_sales/price_overrides.h"
#include "data/identity/receipt_counter_sqlite.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_decision_repository.h"
#include "data/intelligence/si_pending_memo.h"
#include "data/kits/kit_repository.h"
#include "data/kits/kit_service.h"
#include "data/pin/pin_hasher.h"
#include "data/promotions/promotion_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/steps/step_runner.h"
#include "data/stock/stock_sqlite.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "data/sync/push_synchronizer.h"
#include "session/late_store.h"
#include "session/product_photos.h"
#include "session/register_context.h"

class AppDatabase;
class SyncClient;

// Every store of one open register over its database. Members are declared in the order of their
// dependencies, so they are made in that order and destroyed in the reverse one: destroying the
// aggregate releases every prepared statement before the connection closes.
struct RegisterStores
{
    RegisterStores(AppDatabase &database, SyncClient &client, const Identity &identity,
                   const RegisterContext &context);
    RegisterStores(const RegisterStores &) = delete;
    RegisterStores &operator=(const RegisterStores &) = delete;

    EventStoreSqlite events;
    EventLog log;
    SummariesAfterRecording summaries;
    // Counts what the log records from the start, so a recorded event always expires the list.
    SiPendingMemo siMemo;
    PushSynchronizer push;
    EventRecorder record;
    // Every screen over the register hears through it when a product is saved, priced or pulled.
    CatalogChanges catalogChanges;
    CatalogSqlite catalog;
    StockSqlite stock;
    ReceiptCounterSqlite receipts;
    BusinessSettingsRepository settings;
    PinHasher pinHasher;
    CashierRepository cashiers;
    ShiftRepository shifts;

    // Made on their first read, with their tables.
    LateStore<PromotionRepository> promotions;
    LateStore<SiDecisionRepository> siDecisions;
    LateStore<CurrencyRepository> currencies;
    LateStore<CustomerRepository> customers;
    LateStore<CashMovementRepository> cashMovements;
    LateStore<SupplierRepository> suppliers;
    LateStore<PurchaseOrderRepository> purchaseOrders;
    LateStore<DepartmentRepository> departments;
    LateStore<KitRepository> kits;
    LateStore<BranchRepository> branches;
    LateStore<PriceOverrides> priceChangeMarks;
    LateStore<HeldSalesRepository> heldSales;
    LateStore<ProductPhotos> productPhotos;
    LateStore<KitService> kitService;
    LateStore<DrawerRepository> drawer;
    // From its creation on, every event recorded here reaches it too.
    LateStore<SalesIntelligenceStore> intelligence;
    LateStore<CustomerService> customerService;
    // Last, so it goes first: a long loop still running stops before the stores it writes go.
    StepRunner steps;
};
