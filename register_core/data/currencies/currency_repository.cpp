/*
 * Stores the business's money settings in a single row and each shift's exchange rates in a table
 * of their own. Currency setups pass through restrictedToCatalog both when saved and when read,
 * and a save ends by handing the stored primary code to the formatting catalogue. Rates are
 * insert-only here: captureRates adds the ones not yet present, and the rate queries read them
 * back by shift. migrate() has to run before the other methods, since it creates both tables.
 */
#include "currency_repository.h"

#include "data/database/app_database.h"
#include "data/sql_values.h"
#include "domain/base/clock.h"
#include "domain/cash/currency_catalog.h"

#include <QStringList>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>

namespace {

// The CHECK on id limits the table to one row, and the column defaults let ensureRow create it
// from the id alone.
const char *const createMoneySettings = R"sql(
CREATE TABLE IF NOT EXISTS money_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    primary_currency TEXT NOT NULL DEFAULT 'MXN',
    additional_currencies TEXT NOT NULL DEFAULT '',
    prices_include_tax INTEGER NOT NULL DEFAULT 1,
    tax_breakdown_on_receipt INTEGER NOT NULL DEFAULT 0,
    default_tax_rate TEXT NOT NULL DEFAULT 'iva16'
))sql";

// The primary key allows one rate per currency and shift; together with INSERT OR IGNORE it makes
// the first capture final.
const char *const createShiftExchangeRates = R"sql(
CREATE TABLE IF NOT EXISTS shift_exchange_rates (
    shift_id TEXT NOT NULL,
    currency TEXT NOT NULL,
    rate INTEGER NOT NULL CHECK (rate > 0),
    captured_at TEXT NOT NULL,
    PRIMARY KEY (shift_id, currency)
))sql";

// Unknown codes become bare currencies here; restricting to the catalogue drops them.
Currency currencyOfCode(const QString &code)
{
    Currency currency;
    currency.code = code.trimmed().toUpper();
    return currency;
}

// The statement must stand on a row and have selected the currency and rate columns, which are
// looked up by name.
ExchangeRate rateFrom(const SQLite::Statement &row)
{
    return ExchangeRate{textOf(row.getColumn("currency")), row.getColumn("rate").getInt64()};
}

} // namespace

CurrencyRepository::CurrencyRepository(SQLite::Database &connection, CurrencyCatalog &formatting,
                                       const Clock &clock)
    : _connection(connection)
    , _formatting(formatting)
    , _clock(clock)
{
}

void CurrencyRepository::migrate()
{
    _connection.exec(createMoneySettings);
    // Must follow the CREATE, because a column can only be added to a table that exists.
    AppDatabase::migrateAddColumnIfMissing(_connection, "money_settings", "primary_symbol", "TEXT");
    _connection.exec(createShiftExchangeRates);
}

// Does nothing once the row exists. It is const but may write, so readCurrencies and missingRates
// can write to the database too.
void CurrencyRepository::ensureRow() const
{
    _connection.exec("INSERT OR IGNORE INTO money_settings (id) VALUES (1)");
}

CurrencySetup CurrencyRepository::readCurrencies() const
{
    ensureRow();
    SQLite::Statement query(_connection, "SELECT * FROM money_settings WHERE id = 1");
    query.executeStep();
    CurrencySetup stored{currencyOfCode(textOf(query.getColumn("primary_currency"))), {}};
    // Splitting an empty list still gives one empty piece, so blank pieces are skipped. The text
    // "usd, ,EUR" yields USD and EUR.
    for (const QString &piece : textOf(query.getColumn("additional_currencies")).split(QLatin1Char(','))) {
        if (!piece.trimmed().isEmpty()) {
            stored.additional.push_back(currencyOfCode(piece));
        }
    }
    return stored.restrictedToCatalog();
}

void CurrencyRepository::saveCurrencies(const CurrencySetup &setup)
{
    // The UPDATE below would match nothing without the row, and the save would be lost silently.
    ensureRow();
    const CurrencySetup restricted = setup.restrictedToCatalog();
    QStringList codes;
    for (const Currency &currency : restricted.additional) {
        codes.append(currency.code);
    }
    SQLite::Statement update(
        _connection,
        "UPDATE money_settings SET primary_currency = ?, additional_currencies = ? WHERE id = 1");
    update.bind(1, utf8(restricted.primary.code));
    update.bind(2, utf8(codes.join(QLatin1Char(','))));
    update.exec();
    // Comes after the UPDATE because it reads the primary currency back from the table.
    applyPrimarySymbol();
}

void CurrencyRepository::applyPrimarySymbol()
{
    _formatting.usePrimary(readCurrencies().primary.code);
}

TaxSettings CurrencyRepository::readTax() const
{
    // Read at every scan: a missing row reads as the table's defaults, with no write.
    SQLite::Statement query(_connection,
                            "SELECT prices_include_tax, tax_breakdown_on_receipt, default_tax_rate"
                            " FROM money_settings WHERE id = 1");
    TaxSettings tax;
    if (!query.executeStep()) {
        return tax;
    }
    // Only a stored 1 counts as true; other integers read as false.
    tax.pricesIncludeTax = query.getColumn("prices_include_tax").getInt() == 1;
    tax.showBreakdownOnReceipt = query.getColumn("tax_breakdown_on_receipt").getInt() == 1;
    // A missing or unrecognised code falls back to TaxRate::of(1600) instead of failing the read.
    tax.defaultRate =
        TaxRate::byCode(optionalText(query.getColumn("default_tax_rate"))).value_or(TaxRate::of(1600));
    return tax;
}

void CurrencyRepository::saveTax(const TaxSettings &tax)
{
    ensureRow();
    SQLite::Statement update(_connection, "UPDATE money_settings SET prices_include_tax = ?,"
                                          " tax_breakdown_on_receipt = ?, default_tax_rate = ? WHERE id = 1");
    update.bind(1, tax.pricesIncludeTax ? 1 : 0);
    update.bind(2, tax.showBreakdownOnReceipt ? 1 : 0);
    update.bind(3, utf8(tax.defaultRate.code));
    update.exec();
}

// Returns what is stored, not what was passed in. If the shift already has USD at 1700, capturing
// USD at 1800 and EUR at 1900 returns EUR 1900 and USD 1700.
std::vector<ExchangeRate> CurrencyRepository::captureRates(const QString &shiftId,
                                                           const std::vector<ExchangeRate> &rates)
{
    // Taken once before the loop, so rates captured together carry the same instant.
    const std::string capturedAt = utf8(_clock.now().toIso());
    // OR IGNORE also covers the CHECK on rate: a rate of zero or less is skipped without an error.
    SQLite::Statement insert(_connection,
                             "INSERT OR IGNORE INTO shift_exchange_rates (shift_id, currency, rate,"
                             " captured_at) VALUES (?, ?, ?, ?)");
    for (const ExchangeRate &rate : rates) {
        insert.bind(1, utf8(shiftId));
        // Stored in upper case so that "usd" and "USD" meet the same key; rateOf converts its
        // argument the same way.
        insert.bind(2, utf8(rate.currency.toUpper()));
        insert.bind(3, static_cast<int64_t>(rate.rate));
        insert.bind(4, capturedAt);
        insert.exec();
        // A statement that has run must be reset before new values can be bound for the next rate.
        insert.reset();
    }
    return ratesOf(shiftId);
}

std::vector<ExchangeRate> CurrencyRepository::ratesOf(const QString &shiftId) const
{
    std::vector<ExchangeRate> rates;
    for (const CapturedRate &captured : capturedRatesOf(shiftId)) {
        rates.push_back(captured.rate);
    }
    return rates;
}

std::vector<CapturedRate> CurrencyRepository::capturedRatesOf(const QString &shiftId) const
{
    SQLite::Statement query(_connection,
                            "SELECT * FROM shift_exchange_rates WHERE shift_id = ? ORDER BY currency");
    query.bind(1, utf8(shiftId));
    std::vector<CapturedRate> rates;
    while (query.executeStep()) {
        // A captured_at that cannot be parsed does not drop the rate; the row is still returned.
        rates.push_back(
            CapturedRate{rateFrom(query), Timestamp::tryParseIso(textOf(query.getColumn("captured_at")))});
    }
    return rates;
}

std::optional<ExchangeRate> CurrencyRepository::rateOf(const QString &shiftId, const QString &currency) const
{
    SQLite::Statement query(_connection,
                            "SELECT * FROM shift_exchange_rates WHERE shift_id = ? AND currency = ?");
    query.bind(1, utf8(shiftId));
    query.bind(2, utf8(currency.toUpper()));
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return rateFrom(query);
}

// Compares codes exactly, which works because captureRates and currencyOfCode both use upper case.
// With USD and EUR as additional currencies and only USD captured, the result is EUR. The primary
// currency is not looked at.
std::vector<Currency> CurrencyRepository::missingRates(const QString &shiftId) const
{
    const std::vector<ExchangeRate> captured = ratesOf(shiftId);
    std::vector<Currency> missing;
    for (const Currency &currency : readCurrencies().additional) {
        const bool hasRate = std::any_of(captured.begin(), captured.end(), [&](const ExchangeRate &rate) {
            return rate.currency == currency.code;
        });
        if (!hasRate) {
            missing.push_back(currency);
        }
    }
    return missing;
}
