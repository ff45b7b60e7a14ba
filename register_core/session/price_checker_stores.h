#pragma once

class BusinessSettingsRepository;
class CashierRepository;
class CatalogSqlite;
class CurrencyCatalog;

// What the price checker reads of the open register; it changes nothing.
struct PriceCheckerStores
{
    CatalogSqlite &catalog;
    BusinessSettingsRepository &settings;
    const CurrencyCatalog &currencies;
    // Whether anybody could let a kiosk go: a fresh installation has no cashier at all.
    CashierRepository &cashiers;
};
