/*
 * Gathers from the open register what the cash, reception and products screens work on, one struct
 * for each screen. The functions call the register's accessors and keep no state of their own.
 */
#include "ui/shell/module_stores.h"

#include "session/register.h"

CashStores cashStoresOf(Register &reg)
{
    // Designated initialisers have to follow the order in which the struct declares its members,
    // so a new store goes in the same place in both.
    return CashStores{.database = reg.database(),
                      .shifts = reg.shifts(),
                      .currencies = reg.currencies(),
                      .settings = reg.settings(),
                      .movements = reg.cashMovements(),
                      .customers = reg.customers(),
                      .clock = reg.clock(),
                      .record = reg.recorder()};
}

ReceptionStores receptionStoresOf(Register &reg)
{
    // `currencies` is the currency catalog here, while the cash and products structs take
    // reg.currencies() under that name.
    return ReceptionStores{.catalog = reg.catalog(),
                           .stock = reg.stock(),
                           .shifts = reg.shifts(),
                           .settings = reg.settings(),
                           .suppliers = reg.suppliers(),
                           .currencies = reg.currencyCatalog()};
}

ProductsStores productsStoresOf(Register &reg)
{
    // Both currency sources are handed over, so the two similar names must not be swapped.
    return ProductsStores{.database = reg.database(),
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
                          .record = reg.recorder()};
}
