#include "ui/shell/module_stores.h"

#include "session/register.h"

CashStores cashStoresOf(Register &reg)
{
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
    return ReceptionStores{.catalog = reg.catalog(),
                           .stock = reg.stock(),
                           .shifts = reg.shifts(),
                           .settings = reg.settings(),
                           .suppliers = reg.suppliers(),
                           .currencies = reg.currencyCatalog()};
}
