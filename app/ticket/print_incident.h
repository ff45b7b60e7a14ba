#pragma once

#include "ticket/ticket.h"

#include <QString>

#include <memory>

struct ShiftCloseReport;

enum class TicketPrintStatus { printed, console, failed };

// What became of one receipt. "Sin impresora" is not "impresa": the caller must not say it printed.
struct TicketPrintResult
{
    TicketPrintStatus status = TicketPrintStatus::printed;
    QString message;
};

// A receipt or a shift-close report that did not come out. It stays until it prints or the
// cashier lets it go.
struct PrintIncident
{
    int id = 0;
    Ticket ticket;
    QString message;
    int attempts = 1;
    // The wait ran out after the bytes were handed over: the ticket may still come out, so the
    // cashier is offered a reprint and the drawer is not opened again.
    bool mayHavePrinted = false;
    // Set for a shift-close report; the ticket is then empty.
    std::shared_ptr<const ShiftCloseReport> report;

    PrintIncident again(const QString &newMessage, bool timedOut) const;
    // "Reimprimir" when the ticket may have printed, else "Reintentar".
    QString actionLabel() const;
    // The banner's sentence: the sale stands, the ticket did not come out (or the report did not).
    QString bannerText() const;
};
