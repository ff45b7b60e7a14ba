// Products that did not sell in a period, the longest-idle first.
#include "data/database/summary_catch_up.h"
#include "data/history/sale_event_indexes.h"
#include "data/kits/kit_shares.h"
#include "data/reports/reports_repository.h"
#include "data/sql_values.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The sales a void names; a void naming no text counts as naming the empty id.
std::string voidedSalesSql()
{
    return std::string("SELECT CASE WHEN typeof(r) = 'text' THEN r ELSE '' END FROM (SELECT ")
           + saleReferenceSql
           + " AS r FROM events INDEXED BY idx_events_voided_sale WHERE type = 'sale.voided')";
}

// Every active product that is not a service and has no pair of a sale that was not voided in
// [from, to), with its stock and the time of its last such sale before `from`. A product's latest
// pair, kept beside the pairs, answers both for most products: one whose latest pair is before
// `from` sold nothing since, and that pair is its last sale unless voided. Only the others walk
// their pairs in the index of the product and the times' sortable form. No sale payload is read.
std::string candidatesSql()
{
    const std::string voided = voidedSalesSql();
    const std::string lastBefore =
        "(SELECT l.occurred_at FROM sale_products AS l INDEXED BY idx_sale_products_last_sale WHERE "
        "l.product_id = p.id AND rtrim(l.occurred_at, 'Z') < rtrim(:before, 'Z') AND l.sale_event_id NOT IN ("
        + voided + ") ORDER BY rtrim(l.occurred_at, 'Z') DESC LIMIT 1)";
    return "SELECT p.code, p.description, p.unit, coalesce(s.quantity, 0), CASE WHEN x.product_id IS NULL "
           "THEN NULL WHEN x.sort_time < rtrim(:before, 'Z') AND x.sale_event_id NOT IN ("
           + voided + ") THEN x.occurred_at ELSE " + lastBefore
           + " END, p.id FROM products AS p LEFT JOIN stock AS s ON s.product_id = p.id LEFT JOIN "
             "sale_product_last_sales AS x ON x.product_id = p.id WHERE (p.active IS NULL OR p.active = 1) "
             "AND p.unit IS NOT 'service' AND (x.product_id IS NULL OR x.sort_time < rtrim(:from, 'Z') OR "
             "NOT EXISTS (SELECT 1 FROM sale_products AS q INDEXED BY idx_sale_products_last_sale WHERE "
             "q.product_id = p.id AND rtrim(q.occurred_at, 'Z') >= rtrim(:from, 'Z') AND "
             "rtrim(q.occurred_at, 'Z') < rtrim(:to, 'Z') AND q.sale_event_id NOT IN ("
           + voided + ")))";
}

// Whether a kit had a sale that was not voided in [from, to), and its last such sale before `before`.
std::string kitSalesSql()
{
    const std::string voided = voidedSalesSql();
    return "SELECT EXISTS (SELECT 1 FROM sale_products AS q INDEXED BY idx_sale_products_last_sale WHERE "
           "q.product_id = :kit AND rtrim(q.occurred_at, 'Z') >= rtrim(:from, 'Z') AND "
           "rtrim(q.occurred_at, 'Z') < rtrim(:to, 'Z') AND q.sale_event_id NOT IN ("
           + voided
           + ")), (SELECT l.occurred_at FROM sale_products AS l INDEXED BY idx_sale_products_last_sale WHERE "
             "l.product_id = :kit AND rtrim(l.occurred_at, 'Z') < rtrim(:before, 'Z') AND l.sale_event_id "
             "NOT IN ("
           + voided + ") ORDER BY rtrim(l.occurred_at, 'Z') DESC LIMIT 1)";
}

struct KitSales
{
    bool soldInRange = false;
    std::optional<Timestamp> lastBefore;
};

// What leaves inside a kit leaves the shelf: a component whose kit sold in the range moved, and one
// whose kit sold before it moved last then, if not later on its own. The kits are the ones the stock
// expands a sale of, read as they stand now.
void leaveOutWhatLeftInKits(SQLite::Database &db, std::vector<std::pair<std::string, SlowMover>> &movers,
                            Timestamp from, Timestamp to)
{
    std::map<std::string, std::vector<std::string>> kitsOf;
    for (KitShare &share : kitSharesOf(db)) {
        kitsOf[share.componentId].push_back(std::move(share.kitId));
    }
    if (kitsOf.empty()) {
        return;
    }
    std::map<std::string, KitSales> kits;
    SQLite::Statement query(db, kitSalesSql());
    const auto salesOf = [&](const std::string &kitId) -> const KitSales & {
        auto found = kits.find(kitId);
        if (found != kits.end()) {
            return found->second;
        }
        query.bind(":kit", kitId);
        query.bind(":from", utf8(from.toIso()));
        query.bind(":to", utf8(to.toIso()));
        query.bind(":before", utf8(std::min(from, to).toIso()));
        KitSales sales;
        if (query.executeStep()) {
            sales.soldInRange = query.getColumn(0).getInt() != 0;
            if (!query.getColumn(1).isNull()) {
                sales.lastBefore = Timestamp::parseIso(textOf(query.getColumn(1)));
            }
        }
        query.reset();
        return kits.emplace(kitId, sales).first->second;
    };
    std::vector<std::pair<std::string, SlowMover>> still;
    still.reserve(movers.size());
    for (auto &mover : movers) {
        bool moved = false;
        if (const auto kitIds = kitsOf.find(mover.first); kitIds != kitsOf.end()) {
            std::optional<Timestamp> &last = mover.second.lastSoldAt;
            for (const std::string &kitId : kitIds->second) {
                const KitSales &sales = salesOf(kitId);
                moved = moved || sales.soldInRange;
                if (sales.lastBefore && (!last || *last < *sales.lastBefore)) {
                    last = sales.lastBefore;
                }
            }
        }
        if (!moved) {
            still.push_back(std::move(mover));
        }
    }
    movers = std::move(still);
}

bool idlerFirst(const SlowMover &a, const SlowMover &b)
{
    if (a.lastSoldAt.has_value() != b.lastSoldAt.has_value()) {
        return !a.lastSoldAt.has_value();
    }
    if (a.lastSoldAt != b.lastSoldAt) {
        return *a.lastSoldAt < *b.lastSoldAt;
    }
    if (a.stock != b.stock) {
        return a.stock > b.stock;
    }
    return a.description < b.description;
}

} // namespace

std::vector<SlowMover> ReportsRepository::slowMovers(Timestamp from, Timestamp to, int count)
{
    catchUpSummaries(_db);
    if (count <= 0) {
        return {};
    }
    SQLite::Statement rows(_db, candidatesSql());
    // None of them sold in [from, to), so their last sale before `to` is their last before `from`.
    rows.bind(":before", utf8(std::min(from, to).toIso()));
    rows.bind(":from", utf8(from.toIso()));
    rows.bind(":to", utf8(to.toIso()));
    std::vector<std::pair<std::string, SlowMover>> candidates;
    while (rows.executeStep()) {
        candidates.emplace_back(rows.getColumn(5).getString(),
                                SlowMover{textOf(rows.getColumn(0)), textOf(rows.getColumn(1)),
                                          textOf(rows.getColumn(2)), rows.getColumn(3).getDouble(),
                                          rows.getColumn(4).isNull() ? std::nullopt
                                                                     : std::optional(Timestamp::parseIso(
                                                                         textOf(rows.getColumn(4))))});
    }
    leaveOutWhatLeftInKits(_db, candidates, from, to);
    std::vector<SlowMover> movers;
    movers.reserve(candidates.size());
    for (auto &[productId, mover] : candidates) {
        movers.push_back(std::move(mover));
    }
    const auto shown = static_cast<std::ptrdiff_t>(std::min(movers.size(), static_cast<std::size_t>(count)));
    std::partial_sort(movers.begin(), movers.begin() + shown, movers.end(), idlerFirst);
    movers.resize(static_cast<std::size_t>(shown));
    return movers;
}
