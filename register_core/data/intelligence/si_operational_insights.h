#pragma once

#include "data/intelligence/si_cash_history.h"
#include "intelligence/si_insight.h"

#include <optional>
#include <string>
#include <vector>

class LocalTimeZone;

namespace SQLite {
class Database;
}

// Findings about people and hours rather than products: cashiers who void or come up short,
// customers who may not pay or stopped coming, and the shop's peak hour. Each stage stands alone:
// an error in one costs that stage's findings and a log line, never the others'.
class SiOperationalInsights final
{
public:
    // `smallestCoin`: the currency's smallest coin in centavos, below which a close is not short.
    SiOperationalInsights(SQLite::Database &connection, const LocalTimeZone &zone, std::string currency,
                          std::int64_t smallestCoin);

    // Cash findings, then credit, then lapsed customers, then the peak hour. Never throws.
    std::vector<SiInsight> compute(SiInstant now);

    // The two hours from `start`, ending at 24 at the latest: a window from 23 counts hour 23 alone.
    static std::string peakHourTitle(std::size_t start);

private:
    void addCashFindings(SiInstant now, std::vector<SiInsight> &insights);
    void addCustomerFindings(SiInstant now, std::vector<SiInsight> &insights);
    void addLapsedCustomers(SiInstant now, std::vector<SiInsight> &insights);
    std::optional<SiInsight> peakHour(SiInstant now);
    // The half year of sales, voids and closes, read and decoded once per computation.
    const SiCashHistory &cashHistory(SiInstant now);

    SQLite::Database &_connection;
    const LocalTimeZone &_zone;
    std::string _currency;
    std::int64_t _smallestCoin;
    std::optional<SiCashHistory> _history;
};
