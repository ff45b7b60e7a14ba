/*
 * Turns customers' charges and payments into warnings about store credit that may go unpaid, along
 * two separate paths. The model path loads the ledger in time order, replays it at past cut dates
 * to build labelled samples, fits a model on them and scores each customer's present state. The
 * rule path lets the database sum balances and find last payments, and shares only small helpers
 * with the other. Both measure time from the instant given at construction, so the results of one
 * object refer to one moment.
 */
#include "data/intelligence/si_credit_findings.h"

#include "data/intelligence/si_sale_payload.h"
#include "data/sql_values.h"
#include "intelligence/credit_risk_model.h"
#include "intelligence/si_money_text.h"
#include "intelligence/si_rounding.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using std::chrono::days;

// Serves both as the time a past snapshot is watched for a payment and as the age of the newest
// snapshot. The "60 días" in the insight text is written out separately and has to change with it,
// as does the "30 días" that goes with `rulePaymentDays`.
constexpr days outcomeDays{60};
constexpr days snapshotStep{30};
constexpr std::int64_t recentChargeDays = 90;
constexpr double riskyProbability = 0.6;
constexpr double ruleUse = 0.8;
constexpr days rulePaymentDays{30};

// Any kind other than 'charge' lowers the balance and counts as a payment. The HAVING clause drops
// customers who owe nothing, including those the LEFT JOIN keeps without a single movement.
const char *const creditRuleQuery =
    "SELECT c.id, c.name, c.credit_limit,"
    " COALESCE(SUM(CASE WHEN m.kind = 'charge' THEN m.amount ELSE -m.amount END), 0) AS saldo,"
    " MAX(CASE WHEN m.kind <> 'charge' THEN m.occurred_at END) AS ultimo_abono"
    " FROM customers c LEFT JOIN customer_movements m ON m.customer_id = c.id"
    " GROUP BY c.id HAVING saldo > 0";

// A null, or a number that cannot be rounded to an integer, reads as 0.
std::int64_t roundedColumn(const SQLite::Column &column)
{
    return column.isNull() ? 0 : roundHalfAwayFromZero(column.getDouble()).value_or(0);
}

// Stored times are compared as text, where 'Z' sorts after '.': "10:00:00Z" would come after
// "10:00:00.500Z" although it is earlier. Without the suffix the shorter text is a prefix of the
// longer and sorts first.
std::string withoutZone(std::string text)
{
    while (!text.empty() && text.back() == 'Z') {
        text.pop_back();
    }
    return text;
}

SiInsight creditInsight(const std::string &customer, const std::string &name, std::int64_t balance)
{
    SiInsight insight;
    insight.kind = InsightKind::creditRisk;
    // The customer takes the product's place in the insight, and the prefix marks the id as a
    // customer's.
    insight.productId = "cliente:" + customer;
    insight.title = name + " podría no pagar";
    insight.impact = balance;
    return insight;
}

} // namespace

SiCreditFindings::SiCreditFindings(SQLite::Database &connection, SiInstant now, std::string currency)
    : _connection(connection)
    , _now(now)
    , _currency(std::move(currency))
{
}

SiCreditFindings::Ledger SiCreditFindings::readLedger() const
{
    // Read in the order stored and put in time order per customer below, so the database sorts
    // nothing: the order of one customer's movements at one instant changes no feature and no outcome.
    SQLite::Statement query(_connection,
                            "SELECT customer_id, kind, amount, occurred_at FROM customer_movements");
    Ledger ledger;
    // Rows of one customer tend to follow each other; their list is found once for the run.
    std::vector<Movement> *movements = nullptr;
    // Views the key inside the map node, not the column's text, which lasts only until the next
    // step. Map nodes do not move on insertion, so this view and `movements` stay valid while
    // other customers are added.
    std::string_view customerOfList;
    while (query.executeStep()) {
        const std::optional<SiInstant> at = siInstantOfStored(columnView(query.getColumn(3)));
        if (!at) {
            continue;
        }
        const std::string_view customer = columnView(query.getColumn(0));
        if (movements == nullptr || customer != customerOfList) {
            auto found = ledger.find(customer);
            if (found == ledger.end()) {
                found = ledger.emplace(std::string(customer), std::vector<Movement>{}).first;
            }
            movements = &found->second;
            customerOfList = found->first;
        }
        movements->push_back(
            Movement{*at, columnView(query.getColumn(1)) == "charge", roundedColumn(query.getColumn(2))});
    }
    // Neither the order stored nor the text order of mixed precisions need be the time order.
    for (auto &[id, list] : ledger) {
        std::stable_sort(list.begin(), list.end(),
                         [](const Movement &a, const Movement &b) { return a.at < b.at; });
    }
    return ledger;
}

std::map<std::string, SiCreditFindings::Customer> SiCreditFindings::readCustomers() const
{
    SQLite::Statement query(_connection, "SELECT id, name, credit_limit FROM customers");
    std::map<std::string, Customer> customers;
    while (query.executeStep()) {
        customers.emplace(query.getColumn(0).getString(),
                          Customer{query.getColumn(1).getString(), roundedColumn(query.getColumn(2))});
    }
    return customers;
}

// Needs the movements in time order: it stops at the first one after `at`, so a past cut sees only
// what was known then. The same code thus builds training samples and today's state.
std::optional<SiCreditFindings::State> SiCreditFindings::stateAt(const std::vector<Movement> &movements,
                                                                 std::int64_t limit, SiInstant at)
{
    std::int64_t balance = 0;
    std::int64_t charged = 0;
    std::int64_t paid = 0;
    std::int64_t recent = 0;
    std::optional<SiInstant> firstCharge;
    std::optional<SiInstant> lastPayment;
    for (const Movement &movement : movements) {
        if (movement.at > at) {
            break;
        }
        if (movement.charge) {
            balance += movement.amount;
            charged += movement.amount;
            firstCharge = firstCharge.value_or(movement.at);
            // Whole days are compared, so a charge 90 days and 23 hours old still counts as recent
            // and one of 91 days does not.
            if (std::chrono::floor<days>(at - movement.at).count() <= recentChargeDays) {
                ++recent;
            }
        } else {
            balance -= movement.amount;
            paid += movement.amount;
            lastPayment = movement.at;
        }
    }
    // Someone who owes nothing at this instant has nothing to default on, and so gives neither a
    // sample nor a score.
    if (balance < 1 || !firstCharge) {
        return std::nullopt;
    }
    // A customer who never paid is measured from the first charge instead. Whole hours are kept as
    // a fraction of a day: 36 hours and 50 minutes become 1.5 days.
    const auto hours =
        std::chrono::floor<std::chrono::hours>(at - lastPayment.value_or(*firstCharge)).count();
    return State{creditFeatures(balance, recent, limit, charged, paid, static_cast<double>(hours) / 24.0),
                 balance};
}

// The start is excluded and the end included: a payment at the very instant of the cut is already
// in the state `stateAt` computes and must not also count as its outcome.
bool SiCreditFindings::paidWithin(const std::vector<Movement> &movements, SiInstant from, SiInstant to)
{
    for (const Movement &movement : movements) {
        if (!movement.charge && movement.at > from && movement.at <= to) {
            return true;
        }
    }
    return false;
}

std::optional<std::vector<SiInsight>> SiCreditFindings::creditRiskInsights() const
{
    const Ledger ledger = readLedger();
    if (ledger.empty()) {
        return std::nullopt;
    }
    const std::map<std::string, Customer> customers = readCustomers();
    // Movements of a customer missing from the customers table still train the model, with a limit
    // of 0; the scoring loop below skips them because there is no name to show.
    const auto limitOf = [&](const std::string &id) {
        const auto found = customers.find(id);
        return found != customers.end() ? found->second.limit : 0;
    };
    // `readLedger` creates a list only to put a movement in it, so no list is empty and `front` is
    // its earliest movement.
    SiInstant first = ledger.begin()->second.front().at;
    for (const auto &[id, movements] : ledger) {
        first = std::min(first, movements.front().at);
    }
    std::vector<CreditSample> samples;
    // The newest cut lies 60 days back, so that the whole outcome window of every sample has
    // already passed. With a first movement 130 days ago the cuts fall 60, 90 and 120 days back; a
    // ledger younger than 60 days yields no sample.
    for (SiInstant cut = _now - outcomeDays; cut >= first; cut -= snapshotStep) {
        for (const auto &[id, movements] : ledger) {
            if (std::optional<State> state = stateAt(movements, limitOf(id), cut)) {
                // The label is true for a default, meaning no payment in the window after the cut,
                // so the model's probability is that of not paying.
                samples.push_back(CreditSample{id, cut, std::move(state->features),
                                               !paidWithin(movements, cut, cut + outcomeDays)});
            }
        }
    }
    const std::optional<CreditRiskModel> model = CreditRiskModel::fit(std::move(samples));
    if (!model) {
        return std::nullopt;
    }
    std::vector<SiInsight> insights;
    for (const auto &[id, movements] : ledger) {
        const auto customer = customers.find(id);
        if (customer == customers.end()) {
            continue;
        }
        const std::optional<State> state = stateAt(movements, customer->second.limit, _now);
        if (!state) {
            continue;
        }
        const double p = model->probability(state->features);
        if (p < riskyProbability) {
            continue;
        }
        SiInsight insight = creditInsight(id, customer->second.name, state->balance);
        insight.detail = "Debe " + siMoneyText(state->balance, _currency)
                         + ". Con el historial de fiado de esta tienda, hay "
                         + std::to_string(roundHalfAwayFromZero(p * 100.0).value_or(0))
                         + " % de probabilidad de que no abone en 60 días. Mejor no fiarle más por ahora.";
        insight.certainty = p;
        insights.push_back(std::move(insight));
    }
    return insights;
}

std::vector<SiInsight> SiCreditFindings::creditRule() const
{
    const std::string lapse = withoutZone(storedTimeOf(_now - rulePaymentDays));
    SQLite::Statement query(_connection, creditRuleQuery);
    std::vector<SiInsight> insights;
    while (query.executeStep()) {
        const std::int64_t balance = roundedColumn(query.getColumn(3));
        const std::int64_t limit = roundedColumn(query.getColumn(2));
        // Without a positive limit there is no share to measure. With a limit of 1000, a balance
        // of 800 goes on to the payment check and one of 799 is passed over.
        if (limit < 1 || static_cast<double>(balance) < ruleUse * static_cast<double>(limit)) {
            continue;
        }
        const SQLite::Column lastPayment = query.getColumn(4);
        const bool neverPaid = lastPayment.isNull();
        // A payment exactly at the threshold still counts as recent; a customer who never paid
        // skips this comparison and is reported.
        if (!neverPaid && withoutZone(lastPayment.getString()) >= lapse) {
            continue;
        }
        SiInsight insight =
            creditInsight(query.getColumn(0).getString(), query.getColumn(1).getString(), balance);
        insight.detail = "Debe " + siMoneyText(balance, _currency) + " (su límite es "
                         + siMoneyText(limit, _currency) + ") y "
                         + (neverPaid ? "nunca ha abonado" : "no abona desde hace más de 30 días")
                         + ". Mejor no fiarle más por ahora.";
        // The rule computes no probability, so each of its insights carries the same fixed
        // certainty.
        insight.certainty = 0.75;
        insights.push_back(std::move(insight));
    }
    return insights;
}
