#pragma once

#include "data/sales/sale_recorder_stores.h"

class BusinessSettingsRepository;
class Clock;
class CurrencyRepository;

// What the checkout reads of the open register besides the stores its sale recorder writes.
struct CheckoutStores
{
    SaleRecorderStores recording;
    BusinessSettingsRepository &settings;
    CurrencyRepository &currencies;
    const Clock &clock;
};
