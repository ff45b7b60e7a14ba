#pragma once

#include "domain/cash/currency_setup.h"
#include "domain/cash/exchange_rate.h"
#include "domain/sale/tax_rate.h"

#include <QString>

#include <optional>
#include <vector>

namespace SQLite {
class Database;
}

class Clock;
class CurrencyCatalog;

// The business's money settings (currencies and tax) and the exchange rates captured per shift.
// It records no events: the settings travel inside the business configuration.
class CurrencyRepository final
{
public:
    // `formatting` is the catalogue whose primary currency every money text reads.
    CurrencyRepository(SQLite::Database &connection, CurrencyCatalog &formatting, const Clock &clock);

    void migrate();

    // Built-in currencies only: an unknown primary reads as pesos, unknown or repeated extras drop.
    CurrencySetup readCurrencies() const;
    // Stores the setup restricted to the built-in currencies, then formats with the new primary.
    void saveCurrencies(const CurrencySetup &setup);
    void applyPrimarySymbol();

    TaxSettings readTax() const;
    void saveTax(const TaxSettings &tax);

    // The first capture of a currency in a shift wins; later ones are ignored. Returns the shift's rates.
    std::vector<ExchangeRate> captureRates(const QString &shiftId, const std::vector<ExchangeRate> &rates);
    // By currency code.
    std::vector<ExchangeRate> ratesOf(const QString &shiftId) const;
    // The same, each with the instant it was captured.
    std::vector<CapturedRate> capturedRatesOf(const QString &shiftId) const;
    std::optional<ExchangeRate> rateOf(const QString &shiftId, const QString &currency) const;
    // The additional currencies still without a rate for the shift, in setup order.
    std::vector<Currency> missingRates(const QString &shiftId) const;

private:
    void ensureRow() const;

    SQLite::Database &_connection;
    CurrencyCatalog &_formatting;
    const Clock &_clock;
};
