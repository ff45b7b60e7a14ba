/*
 * Converts the cash rounding rule to and from its text key and gives its step in cents. Text that
 * is not recognised ends as no rounding.
 */
#include "domain/cash/cash_rounding.h"

QString toKey(CashRounding rounding)
{
    switch (rounding) {
    case CashRounding::fiftyCents:
        return QStringLiteral("fifty_cents");
    case CashRounding::peso:
        return QStringLiteral("peso");
    case CashRounding::none:
        break;
    }
    return QStringLiteral("none");
}

CashRounding cashRoundingFromKey(const QString &key)
{
    if (key == QLatin1String("fifty_cents") || key == QLatin1String("fiftyCents")) {
        return CashRounding::fiftyCents;
    }
    if (key == QLatin1String("peso")) {
        return CashRounding::peso;
    }
    return CashRounding::none;
}

qint64 cashRoundingStep(CashRounding rounding)
{
    switch (rounding) {
    case CashRounding::fiftyCents:
        return 50;
    case CashRounding::peso:
        return 100;
    case CashRounding::none:
        break;
    }
    // One rather than zero, so that taking a remainder by the step stays valid and leaves nothing
    // to round.
    return 1;
}
