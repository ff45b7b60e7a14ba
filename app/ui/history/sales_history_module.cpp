/*
 * Hands the page pointers to what the stores refer to, so those objects must outlive the page.
 */
#include "ui/history/sales_history_module.h"

QWidget *makeSalesHistoryModule(const SalesHistoryStores &stores, SalesHistoryInputs collaborators)
{
    collaborators.history = &stores.history;
    collaborators.currencies = &stores.currencies;
    collaborators.clock = &stores.clock;
    return new SalesHistoryScreen(std::move(collaborators));
}
