#pragma once

#include "data/services_sale/service_types.h"
#include "ticket/ticket.h"

#include <QDateTime>

class ThermalPrinter;

// Which receipt of an operation this is: the first one printed, or another that says it is a copy.
enum class ReceiptCopy {
    original,
    copy,
};

// The ticket of an approved top-up, PIN or bill payment.
struct ServiceReceipt
{
    // Throws StateError for an operation that is not approved or has no authorisation code.
    static Ticket ticket(const ServiceOperation &operation, const QString &businessName,
                         const QDateTime &now);
    // Kind and product, reference, authorisation and the PIN when there is one, joined by " · ".
    static QString describe(const ServiceOperation &operation);
};

// Prints the ticket of an approved operation dated now; the print outcome is the printer's to report.
// A copy carries "COPIA" after its folio and leaves the drawer shut.
void printServiceReceipt(ThermalPrinter &printer, const ServiceOperation &operation,
                         const QString &businessName, ReceiptCopy copy);
