// Products that did not sell in a period, the longest-idle first.
#include "data/database/summary_catch_up.h"
#include "data/history/sale_event_indexes.h"
#include "data/reports/reports_repository.h"
#include "data/sql_values.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <string>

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
           + " END FROM products AS p LEFT JOIN stock AS s ON s.product_id = p.id LEFT JOIN "
             "sale_product_last_sales AS x ON x.product_id = p.id WHERE (p.active IS NULL OR p.active = 1) "
             "AND p.unit IS NOT 'service' AND (x.product_id IS NULL OR x.sort_time < rtrim(:from, 'Z') OR "
             "NOT EXISTS (SELECT 1 FROM sale_products AS q INDEXED BY idx_sale_products_last_sale WHERE "
             "q.product_id = p.id AND rtrim(q.occurred_at, 'Z') >= rtrim(:from, 'Z') AND "
             "rtrim(q.occurred_at, 'Z') < rtrim(:to, 'Z') AND q.sale_event_id NOT IN ("
           + voided + ")))";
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
    std::vector<SlowMover> movers;
    while (rows.executeStep()) {
        movers.push_back({textOf(rows.getColumn(0)), textOf(rows.getColumn(1)), textOf(rows.getColumn(2)),
                          rows.getColumn(3).getDouble(),
                          rows.getColumn(4).isNull()
                              ? std::nullopt
                              : std::optional(Timestamp::parseIso(textOf(rows.getColumn(4))))});
    }
    const auto shown = static_cast<std::ptrdiff_t>(std::min(movers.size(), static_cast<std::size_t>(count)));
    std::partial_sort(movers.begin(), movers.begin() + shown, movers.end(), idlerFirst);
    movers.resize(static_cast<std::size_t>(shown));
    return movers;
}
