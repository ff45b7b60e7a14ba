#pragma once

#include "data/events/events_types.h"

class AppDatabase;
class BusinessSettingsRepository;
class CashMovementRepository;
class CatalogSqlite;
class CurrencyRepository;
class EventLog;
class EventStoreSqlite;
class ReceiptCounterSqlite;
class StockSqlite;

// The stores a sale is recorded into: the receipt number, the event and its projections.
struct SaleRecorderStores
{
    AppDatabase &database;
    EventStoreSqlite &events;
    // The projections a recorded sale still owes are planned and run through its table.
    EventLog &eventLog;
    // Records the sale's event with this register's identity.
    EventRecorder record;
    ReceiptCounterSqlite &receipts;
    BusinessSettingsRepository &settings;
    CurrencyRepository &currencies;
    // The cost a line carries into the sale when the inventory is on.
    CatalogSqlite &catalog;
    StockSqlite &stock;
    // Whether the sale took the drawer over its limit.
    CashMovementRepository &cashMovements;
};
