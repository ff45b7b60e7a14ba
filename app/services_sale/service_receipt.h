#pragma once

#include "data/services_sale/service_types.h"
#include "ticket/ticket.h"

#include <QDateTime>

// The ticket of an approved top-up, PIN or bill payment.
struct ServiceReceipt
{
    // Throws StateError for an operation that is not approved or has no authorisation code.
    static Ticket ticket(const ServiceOperation &operation, const QString &businessName,
                         const QDateTime &now);
    // Kind and product, reference, authorisation and the PIN when there is one, joined by " · ".
    static QString describe(const ServiceOperation &operation);
};
