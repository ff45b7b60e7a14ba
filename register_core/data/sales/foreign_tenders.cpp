/*
 * Pairs the business's additional currencies with the rates captured for one shift; a currency
 * without a captured rate is skipped, so the checkout never gets a tender it could not convert.
 */
#include "data/sales/foreign_tenders.h"

#include "data/currencies/currency_repository.h"

std::vector<CheckoutForeignTender> foreignTenders(const CurrencyRepository &currencies,
                                                  const std::optional<QString> &shiftId)
{
    // Rates are looked up by shift id, so without a shift there is nothing to look up.
    if (!shiftId) {
        return {};
    }
    std::vector<CheckoutForeignTender> tenders;
    for (const Currency &currency : currencies.readCurrencies().additional) {
        if (const std::optional<ExchangeRate> rate = currencies.rateOf(*shiftId, currency.code)) {
            tenders.push_back({currency.code, currency.symbol, currency.plural, rate->rate});
        }
    }
    return tenders;
}
