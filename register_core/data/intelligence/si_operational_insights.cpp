/*
 * Computes the findings on cashiers, customers and the peak hour from the register's own database.
 * Each run first brings the summaries up to date and forgets the cash history of the previous run,
 * then goes through three guarded stages that append to one list. The cash stage and the peak hour
 * share the history, which is read on first use. Cash and credit each try a first method and fall
 * back to plain rules when it gives no answer.
 */
#include "data/intelligence/si_operational_insights.h"

#include "data/database/summary_catch_up.h"
#include "data/intelligence/si_cash_findings.h"
#include "data/intelligence/si_credit_findings.h"
#include "data/intelligence/si_sale_payload.h"
#include "intelligence/si_money_text.h"
#include "intelligence/si_rounding.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <array>
#include <chrono>
#include <map>

Q_LOGGING_CATEGORY(operationalInsightsLog, "lumaro.intelligence")

namespace {

using std::chrono::days;

constexpr days cashWindow{SiCashFindings::windowDays};
constexpr days shopRateDays{104};
constexpr days lapsedReach{90};
constexpr days lapsedQuiet{21};
// Below this many sales in the cash window no peak hour is given.
constexpr std::int64_t minPeakSales = 100;

// Count, sum and last visit cover only the purchases since the first bound, 90 days back. A
// customer with 8 purchases in that time and the last one 22 days ago is listed; with the last one
// 20 days ago, or with only 7 purchases, not.
const char *const lapsedQuery =
    "SELECT c.id, c.name, COUNT(*) AS n, MAX(p.occurred_at) AS ultima, SUM(p.total) AS total"
    " FROM customer_purchases p JOIN customers c ON c.id = p.customer_id"
    " WHERE p.occurred_at >= ? GROUP BY c.id HAVING n >= 8 AND ultima < ?";

// The span ends where the cash window begins, so the days under judgement do not shift the shop's
// usual rate they are compared with.
const char *const shopVoidRateQuery =
    "SELECT type, COUNT(*) AS n FROM si_history WHERE type IN ('sale.recorded','sale.voided')"
    " AND occurred_at >= ? AND occurred_at < ? GROUP BY type";

std::map<std::string, std::string> cashierNames(SQLite::Database &connection)
{
    SQLite::Statement query(connection, "SELECT id, name FROM cashiers");
    std::map<std::string, std::string> names;
    while (query.executeStep()) {
        names.emplace(query.getColumn(0).getString(), query.getColumn(1).getString());
    }
    return names;
}

// Runs one stage; what it throws is logged and ends that stage alone.
template <typename Stage> void guardedStage(const char *name, Stage stage)
{
    // Stages append to the shared list directly, so what a stage added before it threw stays in
    // the result.
    try {
        stage();
    } catch (const std::exception &error) {
        qCWarning(operationalInsightsLog) << "hallazgos de operación:" << name << "falló:" << error.what();
    } catch (...) {
        qCWarning(operationalInsightsLog) << "hallazgos de operación:" << name << "falló";
    }
}

} // namespace

SiOperationalInsights::SiOperationalInsights(SQLite::Database &connection, const LocalTimeZone &zone,
                                             std::string currency, std::int64_t smallestCoin)
    : _connection(connection)
    , _zone(zone)
    , _currency(std::move(currency))
    , _smallestCoin(smallestCoin)
{
}

std::vector<SiInsight> SiOperationalInsights::compute(SiInstant now)
{
    catchUpSummaries(_connection);
    // Without this a second computation would judge the events read for the first one, whose
    // window ended earlier.
    _history.reset();
    std::vector<SiInsight> insights;
    guardedStage("caja", [&] { addCashFindings(now, insights); });
    guardedStage("clientes", [&] { addCustomerFindings(now, insights); });
    guardedStage("hora pico", [&] {
        if (std::optional<SiInsight> peak = peakHour(now)) {
            insights.push_back(std::move(*peak));
        }
    });
    return insights;
}

const SiCashHistory &SiOperationalInsights::cashHistory(SiInstant now)
{
    // The first caller's `now` fixes the window, so callers within one computation must pass the
    // same instant. If the read throws, nothing is kept and the next stage that asks reads again.
    if (!_history) {
        _history =
            readCashHistoryByHour(_connection, now - days{SiCashFindings::historyDays}, now, cashWindow);
    }
    return *_history;
}

void SiOperationalInsights::addCashFindings(SiInstant now, std::vector<SiInsight> &insights)
{
    const std::map<std::string, std::string> names = cashierNames(_connection);
    const SiCashFindings cash(cashHistory(now), now, names, _currency, _smallestCoin);
    // An empty list is an answer too: it means no anomalies and ends the stage. Only `nullopt`
    // leads on to the rules.
    if (std::optional<std::vector<SiInsight>> found = cash.cashAnomalies()) {
        insights.insert(insights.end(), found->begin(), found->end());
        return;
    }
    SQLite::Statement shop(_connection, shopVoidRateQuery);
    shop.bind(1, storedTimeOf(now - shopRateDays));
    shop.bind(2, storedTimeOf(now - cashWindow));
    std::int64_t shopSales = 0;
    std::int64_t shopVoids = 0;
    // At most two rows come back, one per type. A type with no events has no row and its count
    // stays 0.
    while (shop.executeStep()) {
        (shop.getColumn(0).getString() == "sale.voided" ? shopVoids : shopSales) =
            shop.getColumn(1).getInt64();
    }
    const std::vector<SiInsight> ruled = cash.cashRules(shopSales, shopVoids);
    insights.insert(insights.end(), ruled.begin(), ruled.end());
}

void SiOperationalInsights::addCustomerFindings(SiInstant now, std::vector<SiInsight> &insights)
{
    const SiCreditFindings credit(_connection, now, _currency);
    if (std::optional<std::vector<SiInsight>> found = credit.creditRiskInsights()) {
        insights.insert(insights.end(), found->begin(), found->end());
    } else {
        const std::vector<SiInsight> ruled = credit.creditRule();
        insights.insert(insights.end(), ruled.begin(), ruled.end());
    }
    // Runs whichever way credit was judged, and within the same guarded stage.
    addLapsedCustomers(now, insights);
}

void SiOperationalInsights::addLapsedCustomers(SiInstant now, std::vector<SiInsight> &insights)
{
    SQLite::Statement query(_connection, lapsedQuery);
    query.bind(1, storedTimeOf(now - lapsedReach));
    query.bind(2, storedTimeOf(now - lapsedQuiet));
    while (query.executeStep()) {
        const std::int64_t total = roundHalfAwayFromZero(query.getColumn(4).getDouble()).value_or(0);
        SiInsight insight;
        insight.kind = InsightKind::lapsedCustomer;
        // The prefix marks the id as a customer's, as this field otherwise holds a product's id.
        insight.productId = "cliente:" + query.getColumn(0).getString();
        insight.title = query.getColumn(1).getString() + " dejó de venir";
        insight.detail = "Compraba seguido (" + std::to_string(query.getColumn(2).getInt64())
                         + " veces en 3 meses, " + siMoneyText(total, _currency)
                         + ") y no viene desde hace 3 semanas.";
        // A twelfth of the 90-day total, roughly a week's purchases: 120000 gives 10000.
        insight.impact = roundHalfAwayFromZero(static_cast<double>(total) / 12.0).value_or(0);
        insight.certainty = 0.7;
        insights.push_back(std::move(insight));
    }
}

std::string SiOperationalInsights::peakHourTitle(std::size_t start)
{
    // Hour 24 holds no sales, so a window from 23 ends at midnight, never at an hour 25.
    const std::size_t end = std::min<std::size_t>(start + 2, 24);
    return "Tu hora pico es de " + std::to_string(start) + ":00 a " + std::to_string(end) + ":00";
}

std::optional<SiInsight> SiOperationalInsights::peakHour(SiInstant now)
{
    const SiInstant since = now - cashWindow;
    // Slots 0 to 23 are the hours of the day. Slot 24 stays 0, so that the pair starting at 23 can
    // be added up without leaving the array.
    std::array<std::int64_t, 25> counts{};
    std::int64_t sales = 0;
    // The hours counted all lie before the last window.
    for (const SiCashEvent &event : cashHistory(now).events) {
        if (event.type == SiCashEventType::sale && event.at >= since) {
            ++counts[static_cast<std::size_t>(readLocal(event.at, _zone).hour)];
            ++sales;
        }
    }
    // This also keeps the share below from dividing by zero.
    if (sales < minPeakSales) {
        return std::nullopt;
    }
    std::size_t start = 0;
    // Looks for the two neighbouring hours with the most sales together. With 30, 40, 40 and 30
    // sales from 17 to 20 the pairs make 70, 80 and 70, so 18 wins. The strict comparison keeps
    // the earlier pair on a tie.
    for (std::size_t hour = 1; hour < 24; ++hour) {
        if (counts[hour] + counts[hour + 1] > counts[start] + counts[start + 1]) {
            start = hour;
        }
    }
    const double pair = static_cast<double>(counts[start] + counts[start + 1]);
    // 45 of 120 sales are 37.5 %, shown as 38.
    const std::int64_t share = roundHalfAwayFromZero(pair / static_cast<double>(sales) * 100.0).value_or(0);
    SiInsight insight;
    insight.kind = InsightKind::peakHour;
    insight.productId = "hora:" + std::to_string(start);
    insight.title = peakHourTitle(start);
    insight.detail =
        "Ahí cae el " + std::to_string(share) + " % de los tickets. Ten dos cajas abiertas en ese horario.";
    insight.certainty = 0.9;
    return insight;
}
