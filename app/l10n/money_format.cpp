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

qreal currencyCodeSize(std::optional<qreal> fontSize)
{
    constexpr qreal defaultSize = 14;
    constexpr qreal smallest = 9;
    return std::max(smallest, 0.55 * fontSize.value_or(defaultSize));
}
