/*
 * Builds the paper ticket for a service sale and sends it to the thermal printer.
 * printServiceReceipt() asks ServiceReceipt::ticket() for the contents, and describe() supplies
 * the text of the main line. The folio is the authorisation code; a copy differs by its folio
 * suffix and by going through reprintTicket().
 */
#include "services_sale/service_receipt.h"

#include "domain/base/errors.h"
#include "services/detached_task.h"
#include "ticket/thermal_printer.h"

Ticket ServiceReceipt::ticket(const ServiceOperation &operation, const QString &businessName,
                              const QDateTime &now)
{
    if (operation.status != OperationStatus::approved || !operation.authorizationCode) {
        throw StateError(QStringLiteral("Sólo hay ticket de una operación aprobada"));
    }
    // The customer pays the fee on top of the amount: 10000 with a fee of 1500 prints two lines
    // and a total of 11500, the same sum the cash payment carries.
    const qint64 total = operation.amount + operation.customerFee;
    Ticket ticket;
    ticket.businessName = businessName;
    ticket.folio = *operation.authorizationCode;
    ticket.date = now;
    ticket.lines.push_back(
        {describe(operation), QStringLiteral("1"), operation.amount, operation.amount, {}});
    // Without a fee, the single service line already equals the total.
    if (operation.customerFee > 0) {
        ticket.lines.push_back({QStringLiteral("Comisión por servicio"),
                                QStringLiteral("1"),
                                operation.customerFee,
                                operation.customerFee,
                                {}});
    }
    ticket.total = total;
    Payment cash;
    cash.method = QStringLiteral("cash");
    cash.amount = total;
    cash.currency = QStringLiteral("MXN");
    ticket.payments.push_back(cash);
    return ticket;
}

QString ServiceReceipt::describe(const ServiceOperation &operation)
{
    // A bill payment labels its reference "Ref.", the other kinds "Tel."; value_or keeps
    // describe() usable for an operation that has no authorisation code.
    QStringList pieces{
        labelOf(operation.kind) + QLatin1Char(' ') + operation.productName,
        (operation.kind == ServiceKind::billPayment ? QStringLiteral("Ref. ") : QStringLiteral("Tel. "))
            + operation.reference,
        QStringLiteral("Autorización ") + operation.authorizationCode.value_or(QString())};
    if (operation.pinCode && !operation.pinCode->isEmpty()) {
        pieces.append(QStringLiteral("PIN ") + *operation.pinCode);
    }
    return pieces.join(QStringLiteral(" · "));
}

void printServiceReceipt(ThermalPrinter &printer, const ServiceOperation &operation,
                         const QString &businessName, ReceiptCopy copy)
{
    Ticket ticket;
    try {
        // ticket() checks status and code before filling anything in, so the catch below returns
        // with nothing sent to the printer.
        ticket = ServiceReceipt::ticket(operation, businessName, QDateTime::currentDateTime());
    } catch (const StateError &) {
        // An approval without an authorisation code has no ticket; the card still shows the charge.
        return;
    }
    if (copy == ReceiptCopy::copy) {
        // The same authorisation on a second paper would pass for a second sale of the service.
        ticket.folio += QStringLiteral(" COPIA");
        runDetached(printer.reprintTicket(std::move(ticket)), QStringLiteral("copia del ticket de servicio"));
        return;
    }
    runDetached(printer.printTicket(std::move(ticket)), QStringLiteral("ticket de servicio"));
}
