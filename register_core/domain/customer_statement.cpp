/*
 * Translates the kinds of a customer movement to text keys and back; the reverse lookup tries the
 * forward one on each kind, so both directions share one spelling.
 */
#include "domain/customer_statement.h"

QString customerMovementKindKey(CustomerMovementKind kind)
{
    switch (kind) {
    case CustomerMovementKind::charge:
        return QStringLiteral("charge");
    case CustomerMovementKind::payment:
        return QStringLiteral("payment");
    case CustomerMovementKind::refund:
        break;
    }
    // Refund arrives here through its break, which gives the function a return on every path.
    return QStringLiteral("refund");
}

CustomerMovementKind customerMovementKindFromKey(const QString &key)
{
    for (CustomerMovementKind kind :
         {CustomerMovementKind::charge, CustomerMovementKind::payment, CustomerMovementKind::refund}) {
        if (customerMovementKindKey(kind) == key) {
            return kind;
        }
    }
    return CustomerMovementKind::charge;
}
