#pragma once

#include "data/events/events_types.h"

class AppDatabase;
class BusinessSettingsRepository;
class CashMovementRepository;
class Clock;
class CurrencyRepository;
class CustomerRepository;
class ShiftRepository;

// What the cash module reads and writes of the open register; the session fills it.
struct CashStores
{
    // The events the ledger reads; the partial counts keep their own table beside them.
    AppDatabase &database;
    ShiftRepository &shifts;
    CurrencyRepository &currencies;
    BusinessSettingsRepository &settings;
    CashMovementRepository &movements;
    // Names the customer of a credit payment in the ledger.
    CustomerRepository &customers;
    const Clock &clock;
    // Writes a drawer movement's event together with the movement.
    EventRecorder record;
};
