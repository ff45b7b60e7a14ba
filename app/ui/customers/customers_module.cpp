/*
 * Unpacks the stores into the module screen and moves the collaborators into it.
 */
#include "ui/customers/customers_module.h"

QWidget *makeCustomersModule(const CustomersStores &stores, CustomersScreenInputs collaborators)
{
    return new CustomersModuleScreen(stores.service, stores.currencies, stores.clock,
                                     std::move(collaborators));
}
