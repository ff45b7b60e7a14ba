#pragma once

#include "data/intelligence/si_action_stores.h"
#include "data/shifts/shift_recorder.h"
#include "session/cash_stores.h"
#include "session/checkout_stores.h"
#include "session/customers_stores.h"
#include "session/invoices_stores.h"
#include "session/onboarding_stores.h"
#include "session/price_checker_stores.h"
#include "session/products_stores.h"
#include "session/promotions_stores.h"
#include "session/purchasing_stores.h"
#include "session/reception_stores.h"
#include "session/settings_stores.h"
#include "session/sign_in_stores.h"
#include "session/staff_stores.h"

class Register;

// The narrow group each screen module and service works on, taken from the open register. A late
// store is made here, with its tables, when the group is taken.
CashStores cashStoresOf(Register &reg);
ReceptionStores receptionStoresOf(Register &reg);
PurchasingStores purchasingStoresOf(Register &reg);
ProductsStores productsStoresOf(Register &reg);
SettingsStores settingsStoresOf(Register &reg);
PriceCheckerStores priceCheckerStoresOf(Register &reg);
StaffStores staffStoresOf(Register &reg);
PromotionsStores promotionsStoresOf(Register &reg);
SaleRecorderStores saleRecorderStoresOf(Register &reg);
CheckoutStores checkoutStoresOf(Register &reg);
ShiftStores shiftStoresOf(Register &reg);
SignInStores signInStoresOf(Register &reg);
CustomersStores customersStoresOf(Register &reg);
OnboardingStores onboardingStoresOf(Register &reg);
InvoicesStores invoicesStoresOf(Register &reg);
SiActionStores siActionStoresOf(Register &reg);
