/*
 * Runs price tests from proposal to verdict. Approved tests are read back from the stored
 * decisions; while too few are running, new ones are proposed for products that sell well and have
 * the stock for it. Once a test's days are over, the product's sales before and after its start
 * are set against those of the rest of the shop, and the verdict becomes advice to keep the new
 * price or return to the old one. A measured elasticity is also stored for the product. Callers
 * read the runs once and pass that list to both results and proposals.
 */
#include "data/intelligence/si_price_tests.h"

#include "data/database/summary_catch_up.h"
#include "data/intelligence/si_findings_context.h"
#include "data/intelligence/si_sale_payload.h"
#include "data/intelligence/si_sold_sale_reader.h"
#include "data/sql_values.h"
#include "domain/base/timestamp.h"
#include "intelligence/si_calendar.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_shelf.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using std::chrono::days;

constexpr double minTestRate = 0.5;
constexpr double maxTestChange = 0.05;
constexpr std::size_t maxProposals = 2;
constexpr std::int64_t testPriceStep = 50;

// Counts full spans of 24 hours, not calendar dates: 47 hours make 1 day.
std::int64_t wholeDaysSince(SiInstant from, SiInstant to)
{
    return std::chrono::duration_cast<days>(to - from).count();
}

// A week's units: one decimal below 10, none from there on.
std::string weeklyText(double weekly)
{
    return weekly < 10.0 ? oneDecimalText(weekly) : std::to_string(findingRounded(weekly));
}

std::string utcDateOf(SiInstant at)
{
    const CivilDate date = civilFromDays(std::chrono::floor<days>(at).time_since_epoch().count());
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// Moves the price by 3 % and then on to the next multiple of 50 in the same direction. Up from
// 2000 gives 2060 and then 2100; down gives 1940 and then 1900. The result is never below 50, even
// where rounding down would reach 0.
std::int64_t testPriceOf(std::int64_t price, bool down)
{
    const std::int64_t moved = findingRounded(static_cast<double>(price) * (down ? 0.97 : 1.03));
    const std::int64_t stepped = down ? moved / testPriceStep * testPriceStep
                                      : (moved + testPriceStep - 1) / testPriceStep * testPriceStep;
    return std::max(testPriceStep, stepped);
}

} // namespace

bool SiPriceTestRun::isFinished(SiInstant now) const
{
    return wholeDaysSince(started, now) >= test.days;
}

SiPriceTests::SiPriceTests(const SiFindingsContext &context, SiRateOf rateOf, SiAtExpiryRisk atExpiryRisk)
    : _context(context)
    , _rateOf(std::move(rateOf))
    , _atExpiryRisk(std::move(atExpiryRisk))
{
}

std::vector<SiPriceTestRun> SiPriceTests::runs() const
{
    std::vector<SiPriceTestRun> runs;
    try {
        SQLite::Statement query(_context.connection,
                                "SELECT key, product_id, reference, decided_at FROM si_decisions"
                                " WHERE decision = 'approved' AND reference LIKE 'pricetest:%'");
        while (query.executeStep()) {
            // A decision whose reference or date cannot be read is skipped.
            const std::optional<SiPriceTest> test = SiPriceTest::parse(query.getColumn(2).getString());
            const std::optional<Timestamp> started = Timestamp::tryParseIso(textOf(query.getColumn(3)));
            if (test && started) {
                runs.push_back({query.getColumn(1).getString(), *test, siInstantOf(*started)});
            }
        }
    } catch (const SQLite::Exception &) {
        // A database error discards the rows already read too, so callers get the full list or
        // none.
        return {};
    }
    return runs;
}

std::vector<SiInsight> SiPriceTests::proposals(const std::optional<SiZoneData> &zone,
                                               const std::vector<SiPriceTestRun> &runs,
                                               const std::set<std::string> &excluded) const
{
    const SiInstant now = _context.instant;
    const auto running = static_cast<int>(std::count_if(
        runs.begin(), runs.end(), [now](const SiPriceTestRun &run) { return !run.isFinished(now); }));
    if (running >= maxRunning) {
        return {};
    }
    // The rest is counted from a test's start, not its end, and applies to running and finished
    // tests alike.
    std::set<std::string> recent;
    for (const SiPriceTestRun &run : runs) {
        if (wholeDaysSince(run.started, now) < restDays) {
            recent.insert(run.productId);
        }
    }
    struct Candidate
    {
        const SiProduct *product;
        double rate;
    };
    std::vector<Candidate> candidates;
    for (const SiProduct *product : _context.selling) {
        // A promotion would hide the price under test, and without a known cost below the price
        // there is no profit to compare.
        if (excluded.contains(product->id) || recent.contains(product->id) || product->promoPrice
            || product->cost <= 0 || product->cost >= product->price) {
            continue;
        }
        const double rate = _rateOf(product->id);
        // The test's days are covered by stock that sells: expired units are no part of it.
        if (rate >= minTestRate && sellableStock(*product, now) >= rate * testDays
            && !(_atExpiryRisk && _atExpiryRisk(*product))) {
            candidates.push_back({product, rate});
        }
    }
    // Highest daily takings first: 3 a day at 1000 goes before 1 a day at 2500. Equal products
    // keep the order of the selling list.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &left, const Candidate &right) {
        return left.rate * static_cast<double>(left.product->price)
               > right.rate * static_cast<double>(right.product->price);
    });
    // The early return above guarantees that `running` is below `maxRunning`, so the difference is
    // positive before the cast to unsigned.
    const std::size_t wanted =
        std::min<std::size_t>(maxProposals, static_cast<std::size_t>(maxRunning - running));
    std::vector<SiInsight> found;
    for (const Candidate &candidate : candidates) {
        // Counts proposals made, not candidates tried, so a product refused for its price step
        // leaves its place to the next one.
        if (found.size() >= wanted) {
            break;
        }
        // Stays empty without a zone or without a price band for this product, and the test then
        // goes upwards.
        std::optional<std::int64_t> zoneP75;
        if (zone) {
            if (const auto band = zone->prices.find(candidate.product->id); band != zone->prices.end()) {
                zoneP75 = band->second.p75;
            }
        }
        if (std::optional<SiInsight> proposal =
                priceTestProposal(*candidate.product, candidate.rate, zoneP75, _context.engine.currency())) {
            found.push_back(std::move(*proposal));
        }
    }
    return found;
}

std::vector<SiInsight> SiPriceTests::results(const std::vector<SiPriceTestRun> &runs) const
{
    std::vector<SiInsight> found;
    for (const SiPriceTestRun &run : runs) {
        // The lookup gives null for a product missing from the catalogue view.
        const SiProduct *product = _context.product(run.productId);
        // A test whose price was changed meanwhile has no result.
        if (!run.isFinished(_context.instant) || product == nullptr || product->price != run.test.test) {
            continue;
        }
        // The cost is today's, applied to the whole period.
        const SiPriceTestVerdict verdict = measure(run, days{run.test.days}, product->cost);
        if (verdict.elasticity) {
            learnElasticity(*product, run, *verdict.elasticity, verdict);
        }
        found.push_back(priceTestResult(*product, run, verdict, _context.engine.currency()));
    }
    return found;
}

SiPriceTestVerdict SiPriceTests::measure(const SiPriceTestRun &run, days length, std::int64_t cost) const
{
    catchUpSummaries(_context.connection);
    SQLite::Statement query(_context.connection,
                            "SELECT occurred_at, payload FROM si_history WHERE type = 'sale.recorded'"
                            " AND occurred_at >= ? AND occurred_at < ?");
    // Reads equal spans on both sides of the start: a 14-day test begun on 15 March compares 1 to
    // 14 March with 15 to 28 March. Later sales are left out, so the verdict does not drift as
    // time passes.
    query.bind(1, storedTimeOf(run.started - length));
    query.bind(2, storedTimeOf(run.started + length));
    double otherBefore = 0.0;
    double otherDuring = 0.0;
    double unitsBefore = 0.0;
    double unitsDuring = 0.0;
    while (query.executeStep()) {
        const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(query.getColumn(0)));
        if (!at) {
            continue;
        }
        // A sale at the very instant of the start counts as before.
        const bool during = siInstantOf(*at) > run.started;
        const SQLite::Column payload = query.getColumn(1);
        // The view points into the current row's text, which SQLite keeps only until the next
        // step, so the sale must be decoded within this turn of the loop.
        const std::string_view text(payload.getText(), static_cast<std::size_t>(payload.getBytes()));
        for (const SiSoldLine &line : soldSaleOfText(siInstantOf(*at), text).lines) {
            // Promoted lines were sold at another price and are left out on both sides, for the
            // tested product and the others.
            if (line.promoted) {
                continue;
            }
            // Each line goes to one of four sums. The other products show how the shop as a whole
            // moved, which keeps a busy or slow fortnight from being credited to the price.
            const bool tested = line.productId == run.productId;
            (tested ? (during ? unitsDuring : unitsBefore) : (during ? otherDuring : otherBefore)) +=
                line.quantity;
        }
    }
    return evaluatePriceTest(cost, run.test, otherBefore, otherDuring, unitsBefore, unitsDuring);
}

void SiPriceTests::learnElasticity(const SiProduct &product, const SiPriceTestRun &run, double measured,
                                   const SiPriceTestVerdict &verdict) const
{
    // The measurement and the category's prior weighed by their precision, the prior's variance 1.
    const double prior =
        -_context.engine.knowledge().categoryFor(product.department, product.description).elasticity;
    const double logRatio = std::log(static_cast<double>(run.test.test) / static_cast<double>(run.test.base));
    // Few units or a small price step make the measurement less certain. From 2000 to 2100 with
    // 100 units expected and 80 sold, the variance is 0.0225 / 0.00238, about 9.45.
    const double variance = (1.0 / verdict.expectedUnits + 1.0 / verdict.testUnits) / (logRatio * logRatio);
    // With that variance, a measured -4.5 and a prior of -1 give about -1.33: one weak test moves
    // the prior only a little.
    const double learned = (measured / variance + prior) / (1.0 / variance + 1.0);
    // JSON has no number for infinity or NaN, so such a result is not stored.
    if (!std::isfinite(learned)) {
        return;
    }
    // One row holds the elasticities of all products as a single object, so it is read first and
    // written back whole to keep the other entries. Text that does not parse to an object is
    // replaced by a new one.
    Json stored = Json::object();
    SQLite::Statement read(_context.connection, "SELECT json FROM si_state WHERE key = ?");
    read.bind(1, "elasticity");
    if (read.executeStep()) {
        Json parsed = Json::parse(read.getColumn(0).getText(), nullptr, false);
        if (parsed.is_object()) {
            stored = std::move(parsed);
        }
    }
    // Replaces the product's earlier value instead of averaging with it, so computing the same
    // finished test again does not add weight to it.
    stored[product.id] = learned;
    SQLite::Statement upsert(_context.connection, "INSERT INTO si_state (key, json) VALUES (?, ?)"
                                                  " ON CONFLICT (key) DO UPDATE SET json = excluded.json");
    upsert.bind(1, "elasticity");
    upsert.bind(2, stored.dump());
    upsert.exec();
}

std::optional<SiInsight> priceTestProposal(const SiProduct &product, double rate,
                                           std::optional<std::int64_t> zoneP75, const std::string &currency)
{
    // The test goes down only when the zone's `p75` lies below today's price; with an equal,
    // higher or unknown one it goes up.
    const bool down = zoneP75 && *zoneP75 < product.price;
    const std::int64_t testPrice = testPriceOf(product.price, down);
    const double change =
        static_cast<double>(std::abs(testPrice - product.price)) / static_cast<double>(product.price);
    // The step of 50 can overshoot on cheap goods: 900 goes to 927 and then 950, a change of 5.6
    // %, and is refused, while 2000 to 2100 is exactly 5 % and passes. A price of 50 tested
    // downwards stays at 50 and is refused as no change.
    if (!(change > 0.0) || change > maxTestChange || product.cost >= testPrice) {
        return std::nullopt;
    }
    SiInsight insight;
    insight.kind = InsightKind::priceTest;
    insight.productId = product.id;
    insight.priceTest = SiPriceTest{product.price, testPrice, SiPriceTests::testDays};
    insight.title = "Prueba " + siMoneyText(testPrice, currency) + " en " + product.description + " por "
                    + std::to_string(SiPriceTests::testDays) + " días";
    insight.detail = "Hoy está en " + siMoneyText(product.price, currency) + " y se venden "
                     + weeklyText(rate * 7)
                     + " por semana. Medimos si deja más ganancia contra la venta del resto de la tienda y te"
                       " decimos con cuál quedarte.";
    // The price difference over a week's units at the present rate: 100 at 2 a day gives 1400. It
    // is positive for a lower price too, a measure of what is at stake and not a forecast.
    insight.impact = findingRounded(static_cast<double>(std::abs(testPrice - product.price)) * rate * 7);
    insight.price = testPrice;
    insight.certainty = 0.5;
    return insight;
}

SiInsight priceTestResult(const SiProduct &product, const SiPriceTestRun &run,
                          const SiPriceTestVerdict &verdict, const std::string &currency)
{
    const std::string days = std::to_string(run.test.days);
    // The verb carries the sign, so the number is shown without one; no change reads as a rise of
    // 0 %.
    const std::string change = std::string(verdict.unitChangePct < 0 ? "bajó" : "subió") + " "
                               + std::to_string(std::abs(verdict.unitChangePct)) + " %";
    SiInsight insight;
    insight.kind = InsightKind::priceTestResult;
    insight.productId = product.id;
    // The start date tells two tests of the same product apart, and being in UTC it does not
    // depend on the register's time zone.
    insight.key = "pricetest-result:" + product.id + ":" + utcDateOf(run.started);
    insight.certainty = verdict.certainty;
    // No price is set in this branch: `results` only passes products that still stand at the test
    // price, so there is nothing to change.
    if (verdict.keep) {
        insight.title = "Quédate con " + siMoneyText(run.test.test, currency) + " en " + product.description;
        insight.detail = "En la prueba de " + days + " días la venta " + change
                         + " contra lo esperado y dejó " + siMoneyText(verdict.weeklyProfit, currency)
                         + " más a la semana.";
        insight.impact = verdict.weeklyProfit;
        return insight;
    }
    insight.title = "Regresa " + product.description + " a " + siMoneyText(run.test.base, currency);
    // Too few sales also lead back to the old price, with a text that claims no loss.
    insight.detail = verdict.sufficient
                         ? "En la prueba de " + days + " días la venta " + change
                               + " contra lo esperado y dejó "
                               + siMoneyText(std::abs(verdict.weeklyProfit), currency) + " menos a la semana."
                         : "En " + days
                               + " días se vendió muy poco para saber si conviene: mejor volver al precio"
                                 " de antes.";
    insight.impact = std::abs(verdict.weeklyProfit);
    // Unlike the advice to keep, this one carries a price, the one from before the test.
    insight.price = run.test.base;
    return insight;
}
