#pragma once

class BranchRepository;
class BusinessSettingsRepository;
class CatalogSqlite;
class Clock;
class CurrencyCatalog;
class PurchaseOrderRepository;
class ShiftRepository;
class StockSqlite;
class SupplierRepository;
class UlidGenerator;

// What the purchasing module (suppliers, purchase orders, the shopping list, purchase prices) reads
// and records of the open register; the session fills it.
struct PurchasingStores
{
    SupplierRepository &suppliers;
    PurchaseOrderRepository &orders;
    // Names the products of an order and lists them by price.
    CatalogSqlite &catalog;
    // The stock's unit costs, which price the shopping list.
    StockSqlite &stock;
    // The business name an order is sent in.
    BusinessSettingsRepository &settings;
    // Names this register's branch in the module's header.
    BranchRepository &branches;
    // Names the shift a cash payment leaves the drawer of.
    ShiftRepository &shifts;
    const CurrencyCatalog &currencies;
    const Clock &clock;
    // Names a new supplier.
    UlidGenerator &ids;
};
