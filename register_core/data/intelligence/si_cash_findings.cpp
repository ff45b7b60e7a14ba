/*
 * Turns a cashier's sales, voids and closes into findings about unusual voids or cash shortages,
 * by two separate routes. The model route sorts the history into 14-day windows per cashier and
 * compares each current window with the earlier ones of all cashiers. The rule route looks at the
 * last 14 days alone and applies fixed thresholds. Both leave out events without a cashier,
 * measure shortages the same way and share the wording of void findings. The history is only read,
 * so neither route changes what the other sees.
 */
#include "data/intelligence/si_cash_findings.h"

#include "intelligence/cash_anomaly.h"
#include "intelligence/si_beta_binomial.h"
#include "intelligence/si_money_text.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr std::int64_t minWindowSales = 20;
constexpr std::int64_t minRuleVoids = 3;
constexpr int minRuleShortCloses = 3;
constexpr double ruleVoidRate = 0.05;
constexpr double ruleTail = 0.01;
// A stand-by share of voids, 2.5 percent, shown as the shop's normal when it has no sales to work
// one out from.
constexpr double shopRateWithoutSales = 0.025;

} // namespace

// The history and the names are kept by reference and must outlive this object; the currency is
// its own copy.
SiCashFindings::SiCashFindings(const SiCashHistory &history, SiInstant now,
                               const std::map<std::string, std::string> &cashierNames, std::string currency,
                               std::int64_t smallestCoin)
    : _history(history)
    , _now(now)
    , _names(cashierNames)
    , _currency(std::move(currency))
    , _smallestCoin(smallestCoin)
{
}

std::int64_t SiCashFindings::shortageOf(const SiCashEvent &close) const
{
    const std::int64_t shortage = close.shortage();
    // The floor of 1 keeps a coin of 0 from letting a zero shortage through. With a coin of 50, a
    // close short by 49 gives 0 and one short by 50 gives 50.
    return shortage >= std::max<std::int64_t>(1, _smallestCoin) ? shortage : 0;
}

std::string SiCashFindings::nameOr(const std::string &cashier, const char *fallback) const
{
    const auto found = _names.find(cashier);
    return found != _names.end() ? found->second : fallback;
}

// `rate` and `typical` are fractions, turned into percentages here: 0.08 is shown as 8.
// `typicalText` follows the typical figure directly, so it has to bring its own leading space,
// percent sign and full stop.
SiInsight SiCashFindings::voidInsight(const std::string &cashier, const CashWindow &window, double rate,
                                      double typical, const char *typicalText, double certainty) const
{
    SiInsight insight;
    insight.kind = InsightKind::voidAnomaly;
    // The finding is about a person, so the product id carries the cashier's id behind a prefix;
    // the shortage findings use the same form.
    insight.productId = "cajero:" + cashier;
    insight.title = nameOr(cashier, "Un cajero") + " cancela más de lo normal";
    insight.detail = std::to_string(window.voids) + " cancelaciones en " + std::to_string(window.sales)
                     + " ventas en 14 días (" + oneDecimalText(rate * 100.0) + " %), contra "
                     + oneDecimalText(typical * 100.0) + typicalText + " Revisa sus tickets cancelados.";
    insight.certainty = certainty;
    return insight;
}

// Works in three passes: fill the windows, pool the earlier ones as a baseline, then test each
// cashier's current window against it. Findings come out in order of cashier id, whatever the
// order of the events.
std::optional<std::vector<SiInsight>> SiCashFindings::cashAnomalies() const
{
    // Each cashier's windows by how many windows back they lie: the cashier is found by the text it
    // already has, not a copy of it, for each of half a year's sales.
    std::map<std::string, std::map<std::int64_t, CashWindow>, std::less<>> windows;
    const auto windowOf = [&](const std::string &cashier, SiInstant at) -> CashWindow & {
        auto found = windows.find(cashier);
        if (found == windows.end()) {
            found = windows.emplace(cashier, std::map<std::int64_t, CashWindow>{}).first;
        }
        // Whole days back, divided by 14: 13 days and 23 hours give window 0, exactly 14 days give
        // window 1, and 27 days still window 1. A window is created the first time it is asked
        // for.
        return found->second[std::chrono::floor<std::chrono::days>(_now - at).count() / windowDays];
    };
    // An hour counted lies within one window, whichever of its moments is asked.
    for (const SiCashSalesHour &hour : _history.countedHours) {
        if (hour.cashier) {
            windowOf(*hour.cashier, hour.hour).sales += hour.sales;
        }
    }
    for (const SiCashEvent &event : _history.events) {
        if (!event.cashier) {
            continue;
        }
        CashWindow &window = windowOf(*event.cashier, event.at);
        switch (event.type) {
        case SiCashEventType::sale:
            ++window.sales;
            break;
        case SiCashEventType::voided:
            ++window.voids;
            break;
        case SiCashEventType::close:
            // Every close counts, short or not, since the finding reports the short ones out of
            // this total.
            ++window.closes;
            if (const std::int64_t shortage = shortageOf(event); shortage > 0) {
                ++window.shortCloses;
                window.shortage += shortage;
            }
            break;
        }
    }
    std::vector<CashWindow> history;
    for (const auto &[cashier, byAge] : windows) {
        for (const auto &[age, window] : byAge) {
            // Window 0 is the one under test and stays out of its own baseline. Windows under 20
            // sales are left out, as a single void would swing their rate widely.
            if (age > 0 && window.sales >= minWindowSales) {
                history.push_back(window);
            }
        }
    }
    // Half a year gives one cashier about a dozen earlier windows, so it takes at least two
    // cashiers to reach 19.
    if (history.size() < 19) {
        return std::nullopt;
    }
    std::vector<SiInsight> insights;
    for (const auto &[cashier, byAge] : windows) {
        const auto current = byAge.find(0);
        // A cashier without enough recent sales is not tested at all, not even for short closes.
        if (current == byAge.end() || current->second.sales < minWindowSales) {
            continue;
        }
        const CashWindow &window = current->second;
        const std::optional<CashAnomaly> anomaly = detectCashAnomaly(history, window);
        if (!anomaly) {
            continue;
        }
        // The model gives at most one anomaly per window, so a cashier gets either a void finding
        // or a shortage finding here, not both.
        if (anomaly->kind == CashAnomalyKind::voids) {
            insights.push_back(voidInsight(cashier, window, voidRateOf(window), anomaly->typicalVoidRate,
                                           " % típico en esta tienda.", 1.0 - anomaly->pValue));
            continue;
        }
        SiInsight insight;
        insight.kind = InsightKind::cashShortage;
        insight.productId = "cajero:" + cashier;
        insight.title = "Faltantes fuera de lo normal en los cortes de " + nameOr(cashier, "un cajero");
        insight.detail = std::to_string(window.shortCloses) + " de " + std::to_string(window.closes)
                         + " cortes con faltante en 14 días, " + siMoneyText(window.shortage, _currency)
                         + " en total.";
        insight.impact = window.shortage;
        // A p-value of 0.01 becomes a certainty of 0.99.
        insight.certainty = 1.0 - anomaly->pValue;
        insights.push_back(std::move(insight));
    }
    return insights;
}

// Voids and shortages are judged apart, so one cashier can get both findings; all void findings
// come before the shortage ones.
std::vector<SiInsight> SiCashFindings::cashRules(std::int64_t shopSales, std::int64_t shopVoids) const
{
    const SiInstant since = _now - std::chrono::days{windowDays};
    std::map<std::string, CashWindow> recent;
    std::map<std::string, std::vector<std::int64_t>> shortages;
    // The hours counted all lie before the last window.
    for (const SiCashEvent &event : _history.events) {
        if (!event.cashier || event.at < since) {
            continue;
        }
        if (event.type == SiCashEventType::sale) {
            ++recent[*event.cashier].sales;
        } else if (event.type == SiCashEventType::voided) {
            // What is left after sales and voids is a close, and only a short one is kept. The
            // length of a cashier's list is therefore the number of short closes.
            ++recent[*event.cashier].voids;
        } else if (const std::int64_t shortage = shortageOf(event); shortage > 0) {
            shortages[*event.cashier].push_back(shortage);
        }
    }
    // Used only in the finding's text; the test below works from the shop's raw counts. With 30
    // voids in 1200 sales it is 0.025.
    const double normal = shopSales > 0 ? static_cast<double>(shopVoids) / static_cast<double>(shopSales)
                                        : shopRateWithoutSales;
    std::vector<SiInsight> insights;
    for (const auto &[cashier, window] : recent) {
        if (window.sales < minWindowSales || window.voids < minRuleVoids) {
            continue;
        }
        const double rate = voidRateOf(window);
        const double tail = betaBinomialTail(window.voids, window.sales, static_cast<double>(shopVoids),
                                             static_cast<double>(shopSales));
        // Both must hold: a rate above 5 percent, and a tail below 0.01 given the shop's own
        // counts. The second keeps a high rate that a small number of sales could produce by
        // chance from being reported.
        if (rate > ruleVoidRate && tail < ruleTail) {
            insights.push_back(
                voidInsight(cashier, window, rate, normal, " % de lo normal en la tienda.", 0.85));
        }
    }
    // Sales play no part here: three short closes are enough, even for a cashier with no sales in
    // the window.
    for (const auto &[cashier, amounts] : shortages) {
        if (static_cast<int>(amounts.size()) < minRuleShortCloses) {
            continue;
        }
        std::int64_t total = 0;
        for (std::int64_t amount : amounts) {
            total += amount;
        }
        SiInsight insight;
        insight.kind = InsightKind::cashShortage;
        insight.productId = "cajero:" + cashier;
        insight.title = "Faltantes repetidos en los cortes de " + nameOr(cashier, "un cajero");
        insight.detail = std::to_string(amounts.size()) + " cortes con faltante en 14 días, "
                         + siMoneyText(total, _currency) + " en total.";
        // Closes short by 500, 1200 and 300 give an impact of 2000. The certainty is fixed, as the
        // rules have no p-value to derive it from.
        insight.impact = total;
        insight.certainty = 0.9;
        insights.push_back(std::move(insight));
    }
    return insights;
}
