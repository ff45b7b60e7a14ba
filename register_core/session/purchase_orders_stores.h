#pragma once

class BusinessSettingsRepository;
class CatalogSqlite;
class Clock;
class CurrencyCatalog;
class PurchaseOrderRepository;
class StockSqlite;
class SupplierRepository;

// What the purchase orders, the shopping list and the purchase prices read and write of the open
// register; the session fills it.
struct PurchaseOrdersStores
{
    SupplierRepository &suppliers;
    PurchaseOrderRepository &orders;
    // Names the products of an order and lists them by price.
    CatalogSqlite &catalog;
    // The stock's unit costs, which price the shopping list.
    StockSqlite &stock;
    // The business name an order is sent in.
    BusinessSettingsRepository &settings;
    const CurrencyCatalog &currencies;
    const Clock &clock;
};
