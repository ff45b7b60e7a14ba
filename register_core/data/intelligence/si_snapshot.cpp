// The snapshot of the register's sales intelligence that the server receives after each pull.
#include "data/intelligence/si_snapshot.h"

#include "data/database/app_database.h"
#include "data/database/summary_catch_up.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_actions.h"
#include "data/sql_values.h"
#include "domain/base/timestamp.h"
#include "intelligence/si_access.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cmath>

namespace {

// Only the first suggestions are sent, in the order of the pending list; the indicators still add
// up the whole list.
constexpr std::size_t suggestionsSent = 200;
constexpr int titleChars = 300;
constexpr int detailChars = 1000;
// 28 days of 86400 seconds.
constexpr qint64 learnedSeconds = 2419200;
// The query runs newest first, so in a busy store this limit drops the oldest sales of the period.
constexpr int learnedSalesAtMost = 5000;
constexpr std::size_t topEntries = 6;
constexpr std::int64_t smallestBill = 2000;
// Sent as a percentage for every markdown, and for a reorder that has no certainty of its own.
constexpr int certainByDefault = 99;

// Cuts through QString, so an accented letter counts as one character and is not split in the
// middle of its UTF-8 bytes.
std::string cut(const std::string &text, int chars)
{
    const QString whole = QString::fromStdString(text);
    return whole.size() > chars ? whole.left(chars).toStdString() : text;
}

// Counts by key in the order each key was first met.
class TallyInOrder
{
public:
    // A linear search over the keys, which suits a handful of payment methods or bills; keeping
    // them in order of arrival is what settles ties in the ranking.
    void count(const std::string &key)
    {
        const auto found = std::find_if(_counts.begin(), _counts.end(),
                                        [&key](const auto &entry) { return entry.first == key; });
        if (found == _counts.end()) {
            _counts.emplace_back(key, 1);
        } else {
            ++found->second;
        }
    }

    // The shares in percent of the most counted keys, among all counted.
    Json percentages() const
    {
        // The total covers all keys, including those later cut from the ranking, so the shares
        // sent may add up to less than 100.
        qint64 total = 0;
        for (const auto &entry : _counts) {
            total += entry.second;
        }
        Json table = Json::object();
        // With nothing counted the table is an empty object, and the division below is never
        // reached.
        if (total == 0) {
            return table;
        }
        // Ranks a copy, since the method is const. The stable sort leaves equal counts in the
        // order first met. Counts of 5, 3 and 1 give 56, 33 and 11.
        std::vector<std::pair<std::string, qint64>> ranked = _counts;
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto &a, const auto &b) { return a.second > b.second; });
        ranked.resize(std::min(ranked.size(), topEntries));
        for (const auto &[key, count] : ranked) {
            table[key] = std::llround(static_cast<double>(count) * 100.0 / static_cast<double>(total));
        }
        return table;
    }

private:
    std::vector<std::pair<std::string, qint64>> _counts;
};

// The days are held between 1 and 60 whatever the suggestion says, and the hours are sent only as
// a pair, since one without the other describes no window.
Json promotionOf(const SiPromotion &promotion)
{
    Json json{{"promoPrice", promotion.promoPrice},
              {"days", std::clamp(promotion.days, 1, 60)},
              {"discountPct", promotion.discountPct}};
    if (promotion.hourFrom && promotion.hourTo) {
        json["hourFrom"] = *promotion.hourFrom;
        json["hourTo"] = *promotion.hourTo;
    }
    return json;
}

// Builds one suggestion for the server: the common fields first, then the parts that belong to its
// kind or that the insight happens to carry. A certainty of 0.55 is sent as a confidence of 55,
// and with an impact of 16800 the expected value is 9240.
Json suggestionOf(const SiSuggestion &suggestion)
{
    const SiInsight &insight = suggestion.insight;
    Json json{{"key", suggestion.key.toStdString()},
              {"kind", wireName(suggestion.kind).toStdString()},
              {"productId", insight.productId},
              {"insight", std::string(nameOf(insight.kind))},
              {"title", cut(insight.title, titleChars)},
              {"detail", cut(insight.detail, detailChars)},
              {"impact", insight.impact},
              {"family", std::string(familyName(familyOf(insight.kind)))},
              {"confidence", std::llround(insight.certainty * 100)},
              {"expectedValue", std::llround(static_cast<double>(insight.impact) * insight.certainty)},
              {"priority", suggestion.priority}};
    // A markdown must carry a promotion and a reorder its reorder part; both are read here without
    // a check.
    if (suggestion.kind == SiSuggestionKind::markdown) {
        json["certainty"] = certainByDefault;
        json["promotion"] = promotionOf(*insight.promotion);
    } else if (suggestion.kind == SiSuggestionKind::reorder) {
        const std::optional<double> &certainty = insight.reorder->certainty;
        json["certainty"] = certainty ? std::llround(*certainty * 100) : certainByDefault;
        json["reorder"] = Json{{"quantity", insight.reorder->quantity}};
    }
    // The new product and the price test are added whenever the insight has them, whatever the
    // kind of suggestion.
    if (const std::optional<SiNewProduct> &product = insight.newProduct) {
        Json added{{"productId", product->productId},
                   {"code", product->code},
                   {"description", product->description}};
        if (product->department) {
            added["department"] = *product->department;
        }
        added["price"] = product->price;
        json["newProduct"] = std::move(added);
    }
    if (const std::optional<SiPriceTest> &test = insight.priceTest) {
        json["priceTest"] = Json{{"base", test->base}, {"test", test->test}, {"days", test->days}};
    }
    // The price is left out when the insight sets none, while the flag for dropping promotions is
    // always sent.
    if (suggestion.kind == SiSuggestionKind::reprice) {
        Json reprice = Json::object();
        if (insight.price) {
            reprice["price"] = *insight.price;
        }
        reprice["dropPromotions"] = insight.dropPromotions;
        json["reprice"] = std::move(reprice);
    }
    return json;
}

// Sums the impact of every pending suggestion, and again by theme. The themes are parts of the
// total, so adding them to it would count the same money twice.
Json indicatorsOf(const SiSuggestionList &pending, const SiSnapshotLearning &learning)
{
    qint64 impact = 0;
    qint64 atRisk = 0;
    qint64 waste = 0;
    qint64 loss = 0;
    for (const SiSuggestion &suggestion : pending) {
        const qint64 value = suggestion.insight.impact;
        const InsightKind kind = suggestion.insight.kind;
        impact += value;
        // The two comparisons bind before the conditional, so either kind adds its value.
        atRisk += kind == InsightKind::stockout || kind == InsightKind::reorder ? value : 0;
        waste += kind == InsightKind::expiry ? value : 0;
        loss += kind == InsightKind::belowCost ? value : 0;
    }
    return Json{{"impact", impact},
                {"atRisk", atRisk},
                {"waste", waste},
                {"loss", loss},
                {"rebajas", Json{{"evaluated", learning.experimentsEvaluated},
                                 {"succeeded", learning.experimentsSucceeded}}}};
}

// Inconclusive decisions are sent too, with their value, and are told apart only by the status.
Json measuredOf(const SiSnapshotLearning &learning)
{
    Json measured = Json::array();
    for (const SiMeasuredDecision &decision : learning.measured) {
        measured.push_back(Json{{"key", decision.key.toStdString()},
                                {"value", decision.value},
                                {"status", decision.conclusive ? "measured" : "inconclusive"}});
    }
    return measured;
}

// How the last 28 days' sales of the branch were paid, and with which bills.
struct LearnedPayments
{
    // Counts every row read, the unreadable ones included, so `skipped` is a part of it.
    int sales = 0;
    int skipped = 0;
    // Counted per payment, not per sale: a sale paid half in cash and half by card adds one to
    // each.
    TallyInOrder methods;
    TallyInOrder bills;
};

// Reads the newest sales of the period and tallies how each was paid. The summaries are caught up
// before the history is queried.
LearnedPayments learnedPayments(SQLite::Database &connection, const Timestamp &now,
                                const std::vector<std::int64_t> &denominations)
{
    catchUpSummaries(connection);
    LearnedPayments learned;
    SQLite::Statement query(connection, "SELECT payload FROM si_history WHERE type = 'sale.recorded'"
                                        " AND occurred_at >= ? ORDER BY occurred_at DESC LIMIT ?");
    query.bind(1, utf8(now.plusSeconds(-learnedSeconds).toIso()));
    query.bind(2, learnedSalesAtMost);
    while (query.executeStep()) {
        ++learned.sales;
        const Json payload = Json::parse(query.getColumn(0).getText(), nullptr, false);
        if (!payload.is_object()) {
            // One unreadable sale must not keep every later snapshot from the server.
            ++learned.skipped;
            continue;
        }
        const auto payments = payload.find("payments");
        // A sale without a list of payments still counts as a sale and is not reported as skipped;
        // it just adds nothing to the tallies.
        if (payments == payload.end() || !payments->is_array()) {
            continue;
        }
        for (const Json &payment : *payments) {
            if (!payment.is_object()) {
                continue;
            }
            // A payment without a method counts as cash. A method that is not a string is tallied
            // under its JSON text, so a null becomes "null".
            const Json method = payment.value("method", Json("cash"));
            const std::string name = method.is_string() ? method.get<std::string>() : method.dump();
            learned.methods.count(name);
            const auto tendered = payment.find("tendered");
            if (name != "cash" || tendered == payment.end() || !tendered->is_number()) {
                continue;
            }
            // An amount stored with a decimal point, such as 20000.0, is rounded so that it can
            // match a denomination.
            const std::int64_t amount = tendered->is_number_integer() ? tendered->get<std::int64_t>()
                                                                      : std::llround(tendered->get<double>());
            // Counts only cash handed over as exactly one bill. With denominations of 10000 and
            // 20000, a tendered 20000 counts, while 30000 matches neither and is left out.
            if (amount >= smallestBill
                && std::find(denominations.begin(), denominations.end(), amount) != denominations.end()) {
                learned.bills.count(std::to_string(amount));
            }
        }
    }
    return learned;
}

} // namespace

// Puts together the body for the server from the pending suggestions, the learning results, the
// payments of the last 28 days and the ledger. Without a learner the learning figures are zero and
// the measured list is empty.
SiSnapshot SiActions::snapshot(const QDateTime &now, const SiSnapshotLearner &learn)
{
    // The shared pointer keeps this list alive until the body is built, even if the cache replaces
    // it meanwhile.
    const std::shared_ptr<const SiSuggestionList> pending = pendingCached(now);
    const SiSnapshotLearning learning = learn ? learn(now) : SiSnapshotLearning{};
    const Timestamp at = Timestamp::fromDateTime(now);
    const SalesIntelligence &engine = _stores.intelligence.engine();
    const LearnedPayments learned =
        learnedPayments(_stores.database.connection(), at, engine.denominationsOf(engine.currency()));

    Json suggestions = Json::array();
    for (std::size_t index = 0; index < std::min(pending->size(), suggestionsSent); ++index) {
        suggestions.push_back(suggestionOf((*pending)[index]));
    }
    const SiLedgerSummary ledger = ledgerSummary(now);
    Json body{
        {"generatedAt", at.toIso().toStdString()},
        {"indicators", indicatorsOf(*pending, learning)},
        {"suggestions", std::move(suggestions)},
        {"ledger", Json{{"month", ledger.month}, {"auto", ledger.automatic}, {"approved", ledger.approved}}},
        {"measured", measuredOf(learning)},
        {"learned", Json{{"sales28", learned.sales},
                         {"paymentMix", learned.methods.percentages()},
                         {"bills", learned.bills.percentages()}}}};
    // The number of unreadable sales goes back to the caller beside the body and is not sent in
    // it.
    return SiSnapshot{.body = std::move(body), .skipped = learned.skipped};
}
