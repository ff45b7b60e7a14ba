/*
 * Renders an exchange rate as JSON and as text, with the rate in cents.
 */
#include "domain/cash/exchange_rate.h"

Json ExchangeRate::toJson() const
{
    return Json{{"currency", currency.toStdString()}, {"rate", rate}};
}

QString ExchangeRate::toString() const
{
    return QStringLiteral("ExchangeRate(%1: %2)").arg(currency).arg(rate);
}
