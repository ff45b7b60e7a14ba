#pragma once

#include "ui/history/sales_history_screen.h"

class Clock;
class CurrencyCatalog;
class SaleHistoryRepository;
class QWidget;

// What the sales history page reads of the open register. The history is the page's own: the
// shell builds it with the returns and hooks of the register and keeps it as long as the page.
struct SalesHistoryStores
{
    SaleHistoryRepository &history;
    const CurrencyCatalog &currencies;
    // Dates the exported file.
    const Clock &clock;
};

// The sales history module's page over `stores`. The collaborators tie it to the after-sale
// dialogs (ticket, reprint, refund, void), the way back and the export's heading and file dialog;
// their own history, currencies and clock are taken from `stores`.
QWidget *makeSalesHistoryModule(const SalesHistoryStores &stores, SalesHistoryInputs collaborators);
