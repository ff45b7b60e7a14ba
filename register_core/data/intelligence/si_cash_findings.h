#pragma once

#include "data/intelligence/si_cash_history.h"
#include "intelligence/si_insight.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Cashiers who void far more than the shop, or whose closes keep coming up short, found by the
// anomaly model over 14-day windows of the last half year, or by fixed rules over the last 14 days
// when the history is too thin for the model.
class SiCashFindings final
{
public:
    static constexpr int windowDays = 14;
    static constexpr int historyDays = 182;

    // `history` holds the sales, voids and closes of the last `historyDays` days; `smallestCoin` is
    // the currency's smallest coin in centavos: a close short by less is counting noise, not a shortage.
    SiCashFindings(const SiCashHistory &history, SiInstant now,
                   const std::map<std::string, std::string> &cashierNames, std::string currency,
                   std::int64_t smallestCoin);

    // Nothing when the model does not apply (under 19 earlier windows of 20 sales or more, all
    // cashiers together); a list, maybe empty, when it does: then the rules stay silent.
    std::optional<std::vector<SiInsight>> cashAnomalies() const;
    // `shopSales` and `shopVoids` are the whole shop's over the 90 days before the last 14.
    std::vector<SiInsight> cashRules(std::int64_t shopSales, std::int64_t shopVoids) const;

private:
    std::string nameOr(const std::string &cashier, const char *fallback) const;
    // What the close came up short by, when that is a coin or more; else 0.
    std::int64_t shortageOf(const SiCashEvent &close) const;
    SiInsight voidInsight(const std::string &cashier, const CashWindow &window, double rate, double typical,
                          const char *typicalText, double certainty) const;

    const SiCashHistory &_history;
    SiInstant _now;
    const std::map<std::string, std::string> &_names;
    std::string _currency;
    std::int64_t _smallestCoin;
};
