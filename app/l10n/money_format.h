#pragma once

#include <QString>

#include <optional>

class CurrencyCatalog;

// Money as every screen shows it, in the primary currency the catalogue holds at the moment of the
// call: "-" for a negative amount, the symbol, units grouped by ",", "." and two cent digits.
QString formatMoney(qint64 cents, const CurrencyCatalog &currencies);
// formatMoney, a blank and the primary currency's code ("$1.50 MXN").
QString formatMoneyCode(qint64 cents, const CurrencyCatalog &currencies);
// The primary currency's code ("MXN" until the business chooses another).
QString primaryCurrencyCode(const CurrencyCatalog &currencies);
// Whole units grouped with "," every three digits, as amounts are: 1234 gives "1,234".
QString groupedCount(qint64 count);
// The size of the small code set after an amount of the given font size (14 when none): 0.55 of
// it, never under 9.
qreal currencyCodeSize(std::optional<qreal> fontSize);
