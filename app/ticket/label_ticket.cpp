/*
 * Wraps a shelf label as a ticket and hands such tickets to a printer one by one, so an error
 * leaves the later copies unsent.
 */
#include "ticket/label_ticket.h"

LabelTicket::LabelTicket(const ShelfLabel &shelfLabel, const CurrencyCatalog &currencies)
{
    businessName = shelfLabel.priceText(currencies);
    folio = shelfLabel.code;
    // A fixed instant, so the date does not depend on when the label is printed.
    date = QDateTime::fromMSecsSinceEpoch(0).toLocalTime();
    total = shelfLabel.price;
    change = 0;
    showBreakdownOnReceipt = false;
    label = shelfLabel;
}

QCoro::Task<int> printLabels(Printer &printer, std::vector<LabelEntry> entries,
                             const CurrencyCatalog &currencies)
{
    int count = 0;
    for (const LabelEntry &entry : entries) {
        for (int copy = 0; copy < entry.copies; ++copy) {
            co_await printer.printTicket(LabelTicket(entry.label, currencies));
            ++count;
        }
    }
    co_return count;
}
