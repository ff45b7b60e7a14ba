#pragma once

#include "ui/cash/cash_stores.h"
#include "ui/products/products_stores.h"
#include "ui/reception/reception_stores.h"

class Register;

// The stores each screen module works on, taken from the open register. A late store is made
// here, with its tables, when the module's screen is built.
CashStores cashStoresOf(Register &reg);
ReceptionStores receptionStoresOf(Register &reg);
ProductsStores productsStoresOf(Register &reg);
