#pragma once

#include "ticket/shelf_label.h"
#include "ticket/ticket.h"

#include <QCoro/QCoroTask>

#include <vector>

// A receipt that carries one shelf label, so that a label travels through any printer's ordinary
// ticket road; its receipt fields repeat the label (price as the business name, code as the folio).
struct LabelTicket final : Ticket
{
    // The price text is worked out here: the ticket must read the same on every printer.
    LabelTicket(const ShelfLabel &shelfLabel, const CurrencyCatalog &currencies);
};

// A printer that takes tickets one at a time: given a ticket with a label it prints the label.
class Printer
{
public:
    virtual ~Printer() = default;
    // Throws what the printer throws; a ticket already handed over stays printed.
    virtual QCoro::Task<> printTicket(Ticket ticket) = 0;
};

// One label and how many of it to print.
struct LabelEntry
{
    ShelfLabel label;
    int copies = 1;
};

// One label ticket per copy, in order, each awaited before the next; returns how many were handed
// over. Catches nothing: a printer's error ends the run and reaches the caller. The printer and the
// currencies outlive the run.
QCoro::Task<int> printLabels(Printer &printer, std::vector<LabelEntry> entries,
                             const CurrencyCatalog &currencies);
