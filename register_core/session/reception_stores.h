#pragma once

class BusinessSettingsRepository;
class CatalogSqlite;
class Clock;
class CurrencyCatalog;
class PurchaseOrderRepository;
class ShiftRepository;
class StockSqlite;
class SupplierRepository;

// What counting in a supplier's delivery reads and writes of the open register; the session fills it.
struct ReceptionStores
{
    // Finds the products by code or description.
    CatalogSqlite &catalog;
    // Takes the stock entries when the shop keeps inventory.
    StockSqlite &stock;
    // Names the shift the delivery was received in.
    ShiftRepository &shifts;
    // Says whether the shop keeps inventory.
    BusinessSettingsRepository &settings;
    SupplierRepository &suppliers;
    // Turns an order into the lines still to arrive.
    PurchaseOrderRepository &orders;
    const CurrencyCatalog &currencies;
    // Tells the expiry field what today is.
    const Clock &clock;
};
