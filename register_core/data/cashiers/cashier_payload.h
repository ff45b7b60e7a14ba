#pragma once

#include "domain/base/json.h"

struct CashierRow;

// The whole person as the `cashier.saved` event carries it to the server and the other registers.
// The legacy hash and the PIN index never leave the register.
Json cashierSavedPayload(const CashierRow &row);
