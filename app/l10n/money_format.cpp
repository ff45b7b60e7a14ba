/*
 * Formats amounts through the catalogue's primary currency, asked for anew on each call, and
 * groups plain counts without any currency.
 */
#include "l10n/money_format.h"

#include "domain/cash/currency_catalog.h"

#include <algorithm>

QString formatMoney(qint64 cents, const CurrencyCatalog &currencies)
{
    return currencies.primary().format(cents);
}

QString formatMoneyCode(qint64 cents, const CurrencyCatalog &currencies)
{
    return currencies.primary().formatWithCode(cents);
}

QString primaryCurrencyCode(const CurrencyCatalog &currencies)
{
    return currencies.primary().code;
}

QString groupedCount(qint64 count)
{
    QString digits = QString::number(count < 0 ? -count : count);
    // Works from the right, so an insertion never shifts a position still to come: 1234567 becomes
    // "1234,567", then "1,234,567". The sign is added afterwards and is never counted as a digit.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, QLatin1Char(','));
    }
    return count < 0 ? QStringLiteral("-") + digits : digits;
}

qreal currencyCodeSize(std::optional<qreal> fontSize)
{
    constexpr qreal defaultSize = 14;
    constexpr qreal smallest = 9;
    return std::max(smallest, 0.55 * fontSize.value_or(defaultSize));
}
