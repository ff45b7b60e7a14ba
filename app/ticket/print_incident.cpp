/*
 * Carries a failed print from one attempt to the next and words it for the cashier.
 */
#include "ticket/print_incident.h"

PrintIncident PrintIncident::again(const QString &newMessage, bool timedOut) const
{
    PrintIncident next = *this;
    next.message = newMessage;
    next.attempts = attempts + 1;
    // Once set it stays set: a later attempt that fails outright does not undo the chance that an
    // earlier one printed.
    next.mayHavePrinted = mayHavePrinted || timedOut;
    return next;
}

QString PrintIncident::actionLabel() const
{
    return mayHavePrinted ? QStringLiteral("Reimprimir") : QStringLiteral("Reintentar");
}

QString PrintIncident::bannerText() const
{
    if (report) {
        return QStringLiteral("El corte no se imprimió: ") + message;
    }
    return QStringLiteral("El ticket ") + ticket.folio
           + QStringLiteral(" no salió (la venta sí quedó cobrada). ") + message;
}
