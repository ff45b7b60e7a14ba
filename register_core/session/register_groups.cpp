/*
 * Picks fixed sets of stores out of an open register, so that a caller depends on the few it works
 * with and not on the whole register. The functions keep no state of their own; what they change
 * is in the register, because reading a late store creates it with its tables. The initializers
 * run in the order written, so late stores are made in that order. If one fails, the exception
 * leaves the function and the stores made before it stay made. On a closed register the first
 * store read throws StateError.
 */
#include "session/register_groups.h"

#include "data/intelligence/si_pending_memo.h"
#include "session/catalog_tools.h"
#include "session/register.h"

// Makes the currency, cash movement and customer stores if nothing has read them yet. `currencies`
// is the register's own repository here, while several other groups fill a member of the same name
// with the currency catalogue.
CashStores cashStoresOf(Register &reg)
{
    // Designated initializers must follow the order in which the struct declares its members, so a
    // member added to a group goes at the matching place here.
    return CashStores{.database = reg.database(),
                      .shifts = reg.shifts(),
                      .currencies = reg.currencies(),
                      .settings = reg.settings(),
                      .movements = reg.cashMovements(),
                      .customers = reg.customers(),
                      .clock = reg.clock(),
                      .record = reg.recorder()};
}

// Makes the supplier and purchase order stores. `currencies` is the catalogue borrowed from the
// application, so that read creates no currency repository.
ReceptionStores receptionStoresOf(Register &reg)
{
    return ReceptionStores{.catalog = reg.catalog(),
                           .stock = reg.stock(),
                           .shifts = reg.shifts(),
                           .settings = reg.settings(),
                           .suppliers = reg.suppliers(),
                           .orders = reg.purchaseOrders(),
                           .currencies = reg.currencyCatalog(),
                           .clock = reg.clock()};
}

// Makes the branch store besides suppliers and purchase orders. The clock and the id generator
// come from the register's context and involve no store.
PurchasingStores purchasingStoresOf(Register &reg)
{
    return PurchasingStores{.suppliers = reg.suppliers(),
                            .orders = reg.purchaseOrders(),
                            .catalog = reg.catalog(),
                            .stock = reg.stock(),
                            .settings = reg.settings(),
                            .branches = reg.branches(),
                            .shifts = reg.shifts(),
                            .currencies = reg.currencyCatalog(),
                            .clock = reg.clock(),
                            .ids = reg.ids()};
}

// Taking this group has an effect beyond products: it makes the sales-intelligence store, and from
// then on events recorded on this register reach it too. It carries both the currency repository
// and the borrowed currency catalogue, under separate names.
ProductsStores productsStoresOf(Register &reg)
{
    return ProductsStores{.database = reg.database(),
                          .log = reg.eventLog(),
                          .catalog = reg.catalog(),
                          .stock = reg.stock(),
                          .shifts = reg.shifts(),
                          .settings = reg.settings(),
                          .currencies = reg.currencies(),
                          .currencyCatalog = reg.currencyCatalog(),
                          .departments = reg.departments(),
                          .promotions = reg.promotions(),
                          .kits = reg.kits(),
                          .suppliers = reg.suppliers(),
                          .purchaseOrders = reg.purchaseOrders(),
                          .intelligence = reg.intelligence(),
                          .clock = reg.clock(),
                          .ids = reg.ids(),
                          .record = reg.recorder(),
                          .createDepartment = departmentCreatorFor(reg)};
}

// `promotions` is needed beside `settings` to cover pricing: pulled `pricingSettingsSaved` events
// are applied to the promotion store, and `businessSettingsSaved` ones to the settings store.
SettingsStores settingsStoresOf(Register &reg)
{
    return SettingsStores{.database = reg.database(),
                          .settings = reg.settings(),
                          .currencies = reg.currencies(),
                          .promotions = reg.promotions()};
}

// Reads eager stores and the borrowed catalogue, so taking this group makes no late store.
PriceCheckerStores priceCheckerStoresOf(Register &reg)
{
    return PriceCheckerStores{.catalog = reg.catalog(),
                              .settings = reg.settings(),
                              .currencies = reg.currencyCatalog(),
                              .cashiers = reg.cashiers()};
}

StaffStores staffStoresOf(Register &reg)
{
    return StaffStores{.cashiers = reg.cashiers()};
}

// The promotion store is the one late store here; the product catalogue has existed since the
// register opened.
PromotionsStores promotionsStoresOf(Register &reg)
{
    return PromotionsStores{
        .promotions = reg.promotions(), .catalog = reg.catalog(), .currencies = reg.currencyCatalog()};
}

// The currency and cash movement stores are made when the group is taken, so a recording that
// starts afterwards does not have to create them midway.
SaleRecorderStores saleRecorderStoresOf(Register &reg)
{
    return SaleRecorderStores{.database = reg.database(),
                              .events = reg.events(),
                              .eventLog = reg.eventLog(),
                              .record = reg.recorder(),
                              .receipts = reg.receipts(),
                              .settings = reg.settings(),
                              .currencies = reg.currencies(),
                              .catalog = reg.catalog(),
                              .stock = reg.stock(),
                              .cashMovements = reg.cashMovements()};
}

// The nested recording group is built first and already makes the currency store, so the later
// `currencies` read returns that same repository.
CheckoutStores checkoutStoresOf(Register &reg)
{
    return CheckoutStores{.recording = saleRecorderStoresOf(reg),
                          .settings = reg.settings(),
                          .currencies = reg.currencies(),
                          .clock = reg.clock()};
}

// `catalog` is the currency catalogue here, not the product catalogue that other groups pass under
// that name. The drawer, cash movement and currency stores are made if they are not there yet.
ShiftStores shiftStoresOf(Register &reg)
{
    return ShiftStores{.log = reg.eventLog(),
                       .record = reg.recorder(),
                       .shifts = reg.shifts(),
                       .movements = reg.cashMovements(),
                       .currencies = reg.currencies(),
                       .drawer = reg.drawer(),
                       .catalog = reg.currencyCatalog()};
}

// Identity and clock can be read from a closed register, but the cashier store cannot, so this
// still throws after `close`.
SignInStores signInStoresOf(Register &reg)
{
    return SignInStores{.cashiers = reg.cashiers(), .identity = reg.identity(), .clock = reg.clock()};
}

// Passes the customer-credit service instead of the customer repository; reading it creates the
// service on first use.
CustomersStores customersStoresOf(Register &reg)
{
    return CustomersStores{
        .service = reg.customerService(), .currencies = reg.currencyCatalog(), .clock = reg.clock()};
}

OnboardingStores onboardingStoresOf(Register &reg)
{
    return OnboardingStores{.database = reg.database(),
                            .settings = reg.settings(),
                            .currencies = reg.currencies(),
                            .catalog = reg.catalog()};
}

// The recording function is called `recorder` in this group and `record` in the others; both are
// filled from the same accessor.
InvoicesStores invoicesStoresOf(Register &reg)
{
    return InvoicesStores{.database = reg.database(), .recorder = reg.recorder(), .clock = reg.clock()};
}

// The memo is the register's single one, so suggestions remembered through one group are seen
// through another. Taking the group also makes the decision and intelligence stores, after which
// recorded events start to reach the intelligence store.
SiActionStores siActionStoresOf(Register &reg)
{
    return SiActionStores{.database = reg.database(),
                          .log = reg.eventLog(),
                          .record = reg.recorder(),
                          .catalog = reg.catalog(),
                          .stock = reg.stock(),
                          .promotions = reg.promotions(),
                          .orders = reg.purchaseOrders(),
                          .suppliers = reg.suppliers(),
                          .decisions = reg.siDecisions(),
                          .intelligence = reg.intelligence(),
                          .currencies = reg.currencyCatalog(),
                          .memo = reg.siPendingMemo(),
                          .sources = reg.siInsightSources(),
                          .clock = reg.clock()};
}
