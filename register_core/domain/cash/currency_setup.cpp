/*
 * Lists a business's currencies with the primary first, and cuts a setup down to the built-in
 * ones.
 */
#include "domain/cash/currency_setup.h"

#include "domain/cash/currency_catalog.h"

#include <QSet>

std::vector<Currency> CurrencySetup::all() const
{
    std::vector<Currency> result{primary};
    result.insert(result.end(), additional.begin(), additional.end());
    return result;
}

CurrencySetup CurrencySetup::restrictedToCatalog() const
{
    CurrencySetup result{CurrencyCatalog::resolve(primary.code), {}};
    // Starts with the resolved primary, not the given one: if an unknown primary became pesos, an
    // additional "MXN" is dropped as a repeat.
    QSet<QString> seen{result.primary.code};
    for (const Currency &currency : additional) {
        const std::optional<Currency> builtIn = CurrencyCatalog::byCode(currency.code);
        if (!builtIn || seen.contains(builtIn->code)) {
            continue;
        }
        seen.insert(builtIn->code);
        result.additional.push_back(*builtIn);
    }
    return result;
}
