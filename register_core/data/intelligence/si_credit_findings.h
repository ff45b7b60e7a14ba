#pragma once

#include "intelligence/si_insight.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

// Customers who may not pay their store credit: scored by a default model trained on the shop's
// own credit ledger, or, when no model can be trained, by a rule on balance, limit and last payment.
class SiCreditFindings final
{
public:
    SiCreditFindings(SQLite::Database &connection, SiInstant now, std::string currency);

    // Nothing when the model does not apply (no ledger, or no model beats the base rate); a list,
    // maybe empty, when it does: then the rule stays silent.
    std::optional<std::vector<SiInsight>> creditRiskInsights() const;
    std::vector<SiInsight> creditRule() const;

private:
    struct Movement
    {
        SiInstant at;
        bool charge = false;
        std::int64_t amount = 0;
    };
    struct Customer
    {
        std::string name;
        std::int64_t limit = 0;
    };
    struct State
    {
        std::vector<double> features;
        std::int64_t balance = 0;
    };
    using Ledger = std::map<std::string, std::vector<Movement>, std::less<>>;

    Ledger readLedger() const;
    std::map<std::string, Customer> readCustomers() const;
    static std::optional<State> stateAt(const std::vector<Movement> &movements, std::int64_t limit,
                                        SiInstant at);
    static bool paidWithin(const std::vector<Movement> &movements, SiInstant from, SiInstant to);

    SQLite::Database &_connection;
    SiInstant _now;
    std::string _currency;
};
