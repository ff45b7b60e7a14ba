/*
 * Measures what approved markdowns and reorders achieved once their effect has run, and stores the
 * result under the decision's key. A measuring gathers the approved decisions without a result,
 * then works in slices: one prepares the catalogue, the decisions that are due and the merged
 * spans of sales they need, others read a span a few days at a time, and each decision is compared
 * with a baseline before it and saved. That state lives in the measuring the caller holds, so the
 * slices must be run in turn on the same one until none is left.
 */
#include "data/intelligence/si_learning_store.h"

#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_sale_payload.h"
#include "data/intelligence/si_window_sales.h"
#include "data/sql_values.h"
#include "domain/base/timestamp.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_measurement.h"
#include "intelligence/si_product.h"

#include <QDate>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

constexpr int markdownDaysWithoutEnd = 7;
constexpr int reorderDays = 14;
constexpr double baselineDaysAtLeast = 14.0;
// Limits of the trend: a witness whose daily sales grew fivefold still counts only as doubled, and
// one that fell to a tenth as halved.
constexpr double trendFloor = 0.5;
constexpr double trendCeiling = 2.0;
constexpr int panelRows = 500;
// A busy shop's day of sales, some 2,100 lines, takes about 25 ms to read: three days keep a slice of
// the measuring under a tenth of a second, and under 150 ms on a loaded machine.
constexpr int spanPieceDays = 3;

const std::string &categoryKeyOf(const SiProduct &product)
{
    return siKnowledge()
        .categoryFor(product.department ? std::optional<std::string_view>(*product.department) : std::nullopt,
                     std::optional<std::string_view>(product.description))
        .key;
}

// The local midnight that starts `day`.
Timestamp localMidnightOf(const QDate &day, const LocalTimeZone &zone)
{
    const Timestamp utcMidnight = Timestamp::fromDateTime(day.startOfDay(Qt::UTC));
    const std::chrono::seconds offset = zone.utcOffsetAt(siInstantOf(utcMidnight));
    // With an offset of -6 hours the local day begins at 06:00 UTC, hence the subtraction.
    return utcMidnight.plusSeconds(-offset.count());
}

// The whole days the decision's effect ran, at least 1.
double daysBetween(const Timestamp &from, const Timestamp &to)
{
    constexpr qint64 microsPerHour = Timestamp::microsPerSecond * 3600;
    // Minutes are dropped before rounding up: 49 h 30 min becomes 49 hours and so 3 days, while 48
    // h 30 min gives exactly 2.
    const qint64 wholeHours = (to.micros() - from.micros()) / microsPerHour;
    const double days = static_cast<double>(wholeHours) / 24.0;
    return days < 1 ? 1.0 : std::ceil(days);
}

Timestamp daysBefore(const Timestamp &at, double days)
{
    return at.plusDays(-static_cast<qint64>(days));
}

// The time a decision's measurement reads: its baseline before it and its effect up to `end`.
struct SalesWindow
{
    Timestamp from;
    Timestamp to;
};

SalesWindow readWindowOf(const Timestamp &at, const Timestamp &end)
{
    // `measure` works out the same baseline start again; both must stay equal, or it would ask a
    // span for days that were not read for it.
    return {daysBefore(at, std::max(daysBetween(at, end), baselineDaysAtLeast)), end};
}

// For each window, the one among them that stands for its span: windows that overlap, or touch,
// grow the first of them to cover them all.
std::vector<std::size_t> mergedSpans(std::vector<SalesWindow> &windows)
{
    std::vector<std::size_t> order(windows.size());
    for (std::size_t index = 0; index < order.size(); ++index) {
        order[index] = index;
    }
    std::sort(order.begin(), order.end(), [&windows](std::size_t left, std::size_t right) {
        return windows[left].from < windows[right].from;
    });
    std::vector<std::size_t> spanOf(windows.size());
    std::optional<std::size_t> open;
    for (const std::size_t index : order) {
        // Windows of days 1 to 5, 5 to 9 and 12 to 14 give two spans, 1 to 9 and 12 to 14. The
        // longer end is written into the span's first window; the windows that joined keep their
        // own bounds, and `spanOf` leads past them.
        if (open && !(windows[*open].to < windows[index].from)) {
            windows[*open].to = std::max(windows[*open].to, windows[index].to);
        } else {
            open = index;
        }
        spanOf[index] = *open;
    }
    return spanOf;
}

template <typename Map>
auto figureOf(const Map &map, const std::string &key) -> std::optional<typename Map::mapped_type>
{
    const auto found = map.find(key);
    return found == map.end() ? std::nullopt : std::optional(found->second);
}

// The other products sold before the decision that no decision of the owner nor a promotion moved.
std::vector<SiWitnessCandidate> witnessCandidates(const std::string &productId, const SiWindowSales &before,
                                                  const SiWindowSales &after,
                                                  const SiLearningStore::Catalogue &catalogue,
                                                  const std::set<std::string, std::less<>> &decided)
{
    // Throws when the product is not in the catalogue; `measureNext` measures only decisions whose
    // product was found there.
    const SiProduct &measured = *catalogue.at(productId);
    std::vector<SiWitnessCandidate> candidates;
    // Only products with an entry in the window before can be witnesses; one first sold after the
    // decision has no baseline to compare with.
    for (const auto &[id, units] : before.units) {
        if (id == productId || decided.contains(id) || before.promo.contains(id)
            || after.promo.contains(id)) {
            continue;
        }
        const auto known = catalogue.find(id);
        const bool sameCategory =
            known != catalogue.end() && categoryKeyOf(*known->second) == categoryKeyOf(measured);
        candidates.push_back({id, units, after.unitsOf(id), sameCategory});
    }
    return candidates;
}

// How the witness, or the rest of the store without one, moved from the window before to the one after.
double trendOf(double controlBefore, double controlAfter, double daysBeforeCount, double daysAfterCount)
{
    // Without sales on both sides there is no usable ratio, and a zero before would divide by
    // zero: the trend is taken as unchanged. The negated test catches a NaN too.
    if (!(controlBefore > 0) || !(controlAfter > 0)) {
        return 1.0;
    }
    // Rates per day, as the two windows may differ in length: 28 units in 14 days and then 7 in 7
    // days go from 2 to 1 a day, a trend of 0.5.
    return std::clamp((controlAfter / daysAfterCount) / (controlBefore / daysBeforeCount), trendFloor,
                      trendCeiling);
}

// The units received from the decision to `end` and the stock on the shelf at the decision; what
// could be read before an error, the current stock when nothing could.
std::pair<double, double> receivedAndStockBefore(SQLite::Database &connection, const std::string &productId,
                                                 const Timestamp &at, const Timestamp &end, double stockNow)
{
    // All movements since the decision are summed, also those after `end`, because they are taken
    // off the stock of now; only arrivals up to `end` count as received. With 30 in stock now, 24
    // received and 10 sold since, `moved` is 14 and the shelf held 16.
    double moved = 0.0;
    double received = 0.0;
    const std::string endText = utf8(end.toIso());
    try {
        SQLite::Statement query(connection, "SELECT type, delta, occurred_at FROM stock_movements"
                                            " WHERE product_id = ? AND occurred_at >= ?");
        query.bind(1, productId);
        query.bind(2, utf8(at.toIso()));
        while (query.executeStep()) {
            const double delta = query.getColumn(1).getDouble();
            moved += delta;
            if (query.getColumn(0).getString() == "in" && delta > 0
                && query.getColumn(2).getString() <= endText) {
                received += delta;
            }
        }
    } catch (const SQLite::Exception &error) {
        qCWarning(intelligenceLog) << "movimientos de inventario ilegibles al medir un pedido:"
                                   << error.what();
    }
    return {received, stockNow - moved};
}

} // namespace

SiLearningStore::SiLearningStore(SQLite::Database &connection, const SalesIntelligenceStore &store)
    : _connection(connection)
    , _store(store)
{
}

// Runs every slice at once; the count given is of the decisions that were due, those whose product
// is missing included.
int SiLearningStore::measureDecisions(const Timestamp &now)
{
    SiMeasuring measuring = beginMeasuring(now);
    while (measureNext(measuring)) {
    }
    return static_cast<int>(measuring.due.size());
}

// Only finds out what waits: the products are not loaded here, so with nothing waiting the store's
// stock view is not read. A view passed in is used instead of the store's. An SQLite error while
// reading the measured keys reaches the caller.
SiMeasuring SiLearningStore::beginMeasuring(const Timestamp &now,
                                            std::optional<std::vector<SiProduct>> stockView) const
{
    SiMeasuring measuring;
    measuring.now = now;
    measuring.products = std::move(stockView);
    std::set<std::string, std::less<>> measured;
    SQLite::Statement keys(_connection, "SELECT key FROM si_measurements");
    while (keys.executeStep()) {
        measured.insert(keys.getColumn(0).getString());
    }
    measuring.decisions = approved();
    for (std::size_t index = 0; index < measuring.decisions.size(); ++index) {
        const Decision &decision = measuring.decisions[index];
        // Decisions already measured are included, so that their products cannot serve as
        // witnesses either.
        measuring.decided.insert(decision.productId);
        if (!measured.contains(decision.key)) {
            measuring.waiting.push_back(index);
        }
    }
    return measuring;
}

void SiLearningStore::prepare(SiMeasuring &measuring) const
{
    measuring.prepared = true;
    // The measuring reads a product's catalogue figures and stock only: the full view would gather a
    // month of sales for its losses below cost, most of this slice's time on a busy shop.
    if (!measuring.products) {
        measuring.products = _store.stockView();
    }
    // The catalogue points into `products`, which must not be resized or replaced from here on.
    // The first of two products with the same id is kept.
    for (const SiProduct &product : *measuring.products) {
        measuring.catalogue.emplace(product.id, &product);
    }
    for (const std::size_t index : measuring.waiting) {
        const Decision &decision = measuring.decisions[index];
        const std::optional<Timestamp> at =
            Timestamp::tryParseIso(QString::fromStdString(decision.decidedAt));
        if (!at) {
            // Left unmeasured rather than holding up the decisions after it.
            qCWarning(intelligenceLog) << "decisión con fecha ilegible, no se mide:" << decision.key.c_str();
            continue;
        }
        const Timestamp end =
            decision.kind == "markdown"
                ? promotionEnd(decision.reference).value_or(at->plusDays(markdownDaysWithoutEnd))
                : at->plusDays(reorderDays);
        // Nothing is stored for an effect still running, so a later measuring finds the decision
        // waiting again.
        if (measuring.now < end) {
            continue;
        }
        const auto product = measuring.catalogue.find(decision.productId);
        std::optional<std::size_t> place;
        if (product != measuring.catalogue.end()) {
            // The product's index, from its address within the vector; no place marks one absent
            // from the catalogue.
            place = static_cast<std::size_t>(product->second - measuring.products->data());
        }
        measuring.due.push_back({index, *at, end, place, 0});
    }
    // Windows that overlap are read as one span: a backlog of decisions reads each sale once.
    std::vector<SalesWindow> windows;
    for (SiMeasuring::Due &item : measuring.due) {
        if (item.product) {
            item.window = windows.size();
            windows.push_back(readWindowOf(item.at, item.end));
        }
    }
    measuring.spanOf = mergedSpans(windows);
    // Copied after the merging, which has widened the windows that stand for spans; copied
    // earlier, the spans would be cut short.
    for (const SalesWindow &window : windows) {
        measuring.spanFrom.push_back(window.from);
        measuring.spanTo.push_back(window.to);
    }
}

// Does one slice and tells whether more are left: preparing, reading up to 3 days of a span, or
// measuring and saving one decision. `next` moves on only after a save, so a save that throws
// leaves the same decision current.
bool SiLearningStore::measureNext(SiMeasuring &measuring)
{
    if (measuring.waiting.empty()) {
        return false;
    }
    if (!measuring.prepared) {
        prepare(measuring);
        return measuring.next < measuring.due.size();
    }
    if (measuring.next >= measuring.due.size()) {
        return false;
    }
    const SiMeasuring::Due &item = measuring.due[measuring.next];
    const Decision &decision = measuring.decisions[item.decision];
    // A decision whose product is not in the catalogue gets a default result without a witness;
    // saved under its key, it does not come up in the next measuring.
    if (!item.product) {
        save(decision, SiMeasured{}, std::nullopt, measuring.now);
        return ++measuring.next < measuring.due.size();
    }
    // A span's sales are read a few days at a time, each piece a slice of its own.
    const std::size_t span = measuring.spanOf[item.window];
    auto read = measuring.spans.find(span);
    if (read == measuring.spans.end()) {
        read = measuring.spans.try_emplace(span, measuring.spanFrom[span], measuring.spanTo[span]).first;
    }
    if (!read->second.isRead()) {
        read->second.readNext(_connection, spanPieceDays);
        return true;
    }
    const auto [effect, witness] = measure(decision, item.at, item.end, (*measuring.products)[*item.product],
                                           read->second, measuring.catalogue, measuring.decided);
    save(decision, effect, witness, measuring.now);
    return ++measuring.next < measuring.due.size();
}

// Sets the units sold after the decision against those the baseline, corrected by the trend, led
// to expect. `sales` must cover both windows and be read in full.
std::pair<SiMeasured, std::optional<std::string>>
SiLearningStore::measure(const Decision &decision, const Timestamp &at, const Timestamp &end,
                         const SiProduct &view, const SiSalesSpan &sales, const Catalogue &catalogue,
                         const std::set<std::string, std::less<>> &decided) const
{
    const double after = daysBetween(at, end);
    const double before = std::max(after, baselineDaysAtLeast);
    const SiWindowSales salesBefore = sales.window(daysBefore(at, before), at);
    const SiWindowSales salesAfter = sales.window(at, end);
    const double target = salesBefore.unitsOf(view.id);
    const std::optional<SiWitnessCandidate> witness =
        pickWitness(witnessCandidates(view.id, salesBefore, salesAfter, catalogue, decided), target);
    const double trend = witness ? trendOf(witness->unitsBefore, witness->unitsAfter, before, after)
                                 : trendOf(salesBefore.unitsOfAllBut(view.id),
                                           salesAfter.unitsOfAllBut(view.id), before, after);
    // With 28 units in the 14 days before, an effect of 7 days and a trend of 0.5, 28 / 14 * 7 *
    // 0.5 expects 7 units.
    const double expected = target / before * after * trend;
    const double actual = salesAfter.unitsOf(view.id);
    // The baseline's own figures come first, since the catalogue may hold a price changed after
    // the decision.
    const std::int64_t price = figureOf(salesBefore.price, view.id).value_or(view.price);
    const std::int64_t cost = figureOf(salesBefore.cost, view.id).value_or(view.cost);
    std::optional<std::string> witnessId = witness ? std::optional(witness->productId) : std::nullopt;
    if (decision.kind == "markdown") {
        return {measureMarkdown(price, cost, isPerishable(view.id),
                                figureOf(salesAfter.revenue, view.id).value_or(0), expected, actual),
                std::move(witnessId)};
    }
    const auto [received, stockBefore] = receivedAndStockBefore(_connection, view.id, at, end, view.stock);
    // Cost goes before price here, the other way round than for a markdown; both are 64-bit
    // integers, so swapping them would still compile.
    return {measureReorder(cost, price, expected, received, actual, stockBefore), std::move(witnessId)};
}

std::vector<SiLearningStore::Decision> SiLearningStore::approved() const
{
    std::vector<Decision> decisions;
    try {
        SQLite::Statement query(_connection,
                                "SELECT key, kind, product_id, reference, decided_at FROM si_decisions"
                                " WHERE decision = 'approved' AND kind IN ('markdown', 'reorder')");
        while (query.executeStep()) {
            const SQLite::Column reference = query.getColumn(3);
            decisions.push_back(
                Decision{query.getColumn(0).getString(), query.getColumn(1).getString(),
                         query.getColumn(2).getString(),
                         reference.isNull() ? std::nullopt : std::optional(reference.getString()),
                         query.getColumn(4).getString()});
        }
    } catch (const SQLite::Exception &error) {
        qCWarning(intelligenceLog) << "no se leyeron las decisiones aprobadas:" << error.what();
        // Rows already read are dropped too: a partial list would leave products out of `decided`
        // and let them pass as witnesses. With none, this measuring does nothing.
        return {};
    }
    return decisions;
}

std::optional<Timestamp> SiLearningStore::promotionEnd(const std::optional<std::string> &reference) const
{
    if (!reference) {
        return std::nullopt;
    }
    try {
        SQLite::Statement query(_connection, "SELECT ends_at FROM promotions WHERE id = ?");
        query.bind(1, *reference);
        if (!query.executeStep() || !query.getColumn(0).isText()) {
            return std::nullopt;
        }
        // A promotion runs through its last local day: its effect is measured from the next one.
        const QString endsAt = textOf(query.getColumn(0));
        if (const QDate day = QDate::fromString(endsAt, Qt::ISODate); day.isValid()) {
            // An end on the 10th gives the local midnight that begins the 11th.
            return localMidnightOf(day.addDays(1), _store.zone());
        }
        const std::optional<Timestamp> time = Timestamp::tryParseIso(endsAt);
        return time ? std::optional(time->plusDays(1)) : std::nullopt;
    } catch (const SQLite::Exception &error) {
        qCWarning(intelligenceLog) << "no se leyó el fin de la promoción:" << error.what();
        return std::nullopt;
    }
}

bool SiLearningStore::isPerishable(const std::string &productId) const
{
    try {
        // One lot with an expiry date is enough, whatever that date is; a query that fails counts
        // as not perishable.
        SQLite::Statement query(
            _connection, "SELECT 1 FROM stock_lots WHERE product_id = ? AND expires_at IS NOT NULL LIMIT 1");
        query.bind(1, productId);
        return query.executeStep();
    } catch (const SQLite::Exception &) {
        return false;
    }
}

void SiLearningStore::save(const Decision &decision, const SiMeasured &measured,
                           const std::optional<std::string> &witness, const Timestamp &now)
{
    // When the key conflicts with a stored one the insert is ignored, and the first result stays.
    SQLite::Statement insert(_connection, "INSERT OR IGNORE INTO si_measurements (key, product_id, kind,"
                                          " conclusive, value, baseline, actual, witness_id, measured_at)"
                                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, decision.key);
    insert.bind(2, decision.productId);
    insert.bind(3, decision.kind);
    insert.bind(4, measured.conclusive ? 1 : 0);
    // The shrunk figure is preferred when there is one; the sign of what is stored is what
    // `readSuggestionLearner` later counts as proven good or bad.
    insert.bind(5, static_cast<std::int64_t>(measured.shrunk.value_or(measured.value)));
    insert.bind(6, measured.baseline);
    insert.bind(7, measured.actual);
    // A parameter left unbound is stored as NULL by SQLite.
    if (witness) {
        insert.bind(8, *witness);
    }
    insert.bind(9, utf8(now.toIso()));
    insert.exec();
}

std::vector<Json> SiLearningStore::measuredForPanel() const
{
    // Only the newest 500 results, latest first; a flag other than 1 shows as inconclusive.
    SQLite::Statement query(_connection, "SELECT key, conclusive, value FROM si_measurements"
                                         " ORDER BY measured_at DESC LIMIT ?");
    query.bind(1, panelRows);
    std::vector<Json> rows;
    while (query.executeStep()) {
        rows.push_back(Json{{"key", query.getColumn(0).getString()},
                            {"value", query.getColumn(2).getInt64()},
                            {"status", query.getColumn(1).getInt() == 1 ? "measured" : "inconclusive"}});
    }
    return rows;
}
