#pragma once

#include "data/events/events_types.h"

#include <QString>

#include <functional>
#include <optional>

class AppDatabase;
class BusinessSettingsRepository;
class CatalogSqlite;
class Clock;
class CurrencyCatalog;
class CurrencyRepository;
class DepartmentRepository;
class EventLog;
class KitRepository;
class PromotionRepository;
class PurchaseOrderRepository;
class SalesIntelligenceStore;
class ShiftRepository;
class StockSqlite;
class SupplierRepository;
class UlidGenerator;

// What the products module reads and writes of the open register; the session fills it.
struct ProductsStores
{
    AppDatabase &database;
    // A product save's events, and a stock adjustment's movement and its event, are one unit of it.
    EventLog &log;
    CatalogSqlite &catalog;
    StockSqlite &stock;
    // Names the cashier of the open shift as the author of a stock adjustment.
    ShiftRepository &shifts;
    BusinessSettingsRepository &settings;
    // The store's default tax.
    CurrencyRepository &currencies;
    const CurrencyCatalog &currencyCatalog;
    DepartmentRepository &departments;
    PromotionRepository &promotions;
    KitRepository &kits;
    SupplierRepository &suppliers;
    PurchaseOrderRepository &purchaseOrders;
    // The units sold per day of the drawer's chart.
    SalesIntelligenceStore &intelligence;
    const Clock &clock;
    UlidGenerator &ids;
    // Writes a product's, department's or stock movement's event with its projection.
    EventRecorder record;
    // Creates (or finds) a department by name for the product form: the name that now carries it,
    // or none when the name is refused.
    std::function<std::optional<QString>(const QString &name)> createDepartment{};
};
