/*
 * Defines the two built-in currencies with their denominations in cents and finds them by code.
 * Lookups go through byCode, and resolve adds the fallback to pesos that usePrimary relies on. The
 * built-in values are shared by all catalogs, while the primary currency belongs to each one.
 */
#include "domain/cash/currency_catalog.h"

namespace {

Denomination bill(qint64 cents)
{
    return {cents, DenominationKind::bill};
}

Denomination coin(qint64 cents)
{
    return {cents, DenominationKind::coin};
}

} // namespace

CurrencyCatalog::CurrencyCatalog()
    : _primary(mxn())
{
}

const Currency &CurrencyCatalog::mxn()
{
    // Built once, on the first call, so the returned reference stays good for later callers. The
    // value 2000 appears twice on purpose, as a bill and as a coin.
    static const Currency currency{QStringLiteral("MXN"),
                                   QStringLiteral("$"),
                                   QStringLiteral("Pesos"),
                                   QStringLiteral("Peso mexicano"),
                                   {bill(100000), bill(50000), bill(20000), bill(10000), bill(5000),
                                    bill(2000), coin(2000), coin(1000), coin(500), coin(200), coin(100),
                                    coin(50), coin(20), coin(10)}};
    return currency;
}

const Currency &CurrencyCatalog::usd()
{
    static const Currency currency{QStringLiteral("USD"),
                                   QStringLiteral("US$"),
                                   QStringLiteral("Dólares"),
                                   QStringLiteral("Dólar estadounidense"),
                                   {bill(10000), bill(5000), bill(2000), bill(1000), bill(500), bill(100),
                                    coin(50), coin(25), coin(10), coin(5), coin(1)}};
    return currency;
}

const std::vector<Currency> &CurrencyCatalog::builtIn()
{
    static const std::vector<Currency> currencies{mxn(), usd()};
    return currencies;
}

std::optional<Currency> CurrencyCatalog::byCode(const QString &code)
{
    // Makes " usd " match "USD"; the built-in codes must therefore be written in upper case
    // without blanks.
    const QString wanted = code.trimmed().toUpper();
    for (const Currency &currency : builtIn()) {
        if (currency.code == wanted) {
            return currency;
        }
    }
    return std::nullopt;
}

Currency CurrencyCatalog::resolve(const QString &code)
{
    return byCode(code).value_or(mxn());
}

// The reference points at the catalog's own member, so one kept by a caller shows the new currency
// after the next call. An unknown code such as "EUR" sets pesos and reports no error.
const Currency &CurrencyCatalog::usePrimary(const QString &code)
{
    _primary = resolve(code);
    return _primary;
}
