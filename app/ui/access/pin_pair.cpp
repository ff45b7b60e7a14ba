/*
 * Checks the format before equality: "12" typed twice reports the format, "1234" with "1243" the
 * mismatch.
 */
#include "ui/access/pin_pair.h"

#include "data/cashiers/cashier_rows.h"

std::optional<QString> pinPairProblem(const QString &pin, const QString &again)
{
    if (!isFourDigitPin(pin)) {
        return QStringLiteral("El PIN son 4 números");
    }
    if (pin != again) {
        return QStringLiteral("Los dos PIN no coinciden");
    }
    return std::nullopt;
}
