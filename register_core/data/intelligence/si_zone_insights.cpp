/*
 * Compares the products and prices here with the figures of the store's zone and turns the
 * differences into insights. `zoneInsights` is the way in: it answers nothing unless the currency
 * is MXN, gathers the price moves first and appends the missing products after them. Price moves
 * rest on an elasticity, the learned one when the database holds it and the category's otherwise.
 * Missing products come from matching the zone's codes against unpriced catalogue rows. Both paths
 * only read through the context's connection, and both word their reach with `zoneScopeWords`.
 */
#include "data/intelligence/si_zone_insights.h"

#include "data/intelligence/si_findings_context.h"
#include "domain/base/json.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_zone_weather.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <map>

namespace {

// Applied after sorting by store count, so the products cut are those that the fewest stores sell.
constexpr std::size_t maxMissing = 5;
// Well under SQLite's limit of bound variables in one statement.
constexpr std::size_t codesPerQuery = 500;

// A catalogue row joined to the zone entry that has the same code.
struct MissingRow
{
    std::string id;
    std::string code;
    std::string description;
    std::optional<std::string> department;
    // Borrowed from the zone's `missing` list, so a row is usable only while that list lives
    // unchanged. It is set before the row is stored, and the sort relies on it not being null.
    const SiZoneMissing *entry = nullptr;
};

// The learned elasticities by product id; empty without any.
Json learnedElasticities(SQLite::Database &connection)
{
    SQLite::Statement query(connection, "SELECT json FROM si_state WHERE key = ?");
    query.bind(1, "elasticity");
    if (!query.executeStep()) {
        return Json::object();
    }
    // With exceptions turned off, broken text parses to a discarded value. That is not an object,
    // so damaged state ends up as an empty object, the same as nothing learned.
    Json stored = Json::parse(query.getColumn(0).getText(), nullptr, false);
    return stored.is_object() ? stored : Json::object();
}

// Walks the products being sold and keeps those for which `zonePriceMove` finds a better price. A
// product without a zone price, named in `skip` or on a promotion price is passed over.
std::vector<SiInsight> zonePriceInsights(const SiFindingsContext &context, const SiZoneData &zone,
                                         const std::set<std::string> &skip, const SiRateOf &rateOf)
{
    const Json learned = learnedElasticities(context.connection);
    std::vector<SiInsight> found;
    for (const SiProduct *product : context.selling) {
        const auto band = zone.prices.find(product->id);
        if (band == zone.prices.end() || skip.contains(product->id) || product->promoPrice) {
            continue;
        }
        const SiCategory &category =
            context.engine.knowledge().categoryFor(product->department, product->description);
        // A learned entry counts only when it is a number. Otherwise the category's figure is used
        // with its sign turned, so 1.5 there enters the calculation as -1.5, while a learned value
        // keeps its own sign.
        const auto own = learned.find(product->id);
        const bool isLearned = own != learned.end() && own->is_number();
        const double elasticity = isLearned ? own->get<double>() : -category.elasticity;
        // The rate is multiplied by seven to match the weekly gain that comes back: a rate of 3
        // goes in as 21 units.
        const std::optional<SiZoneMove> move =
            zonePriceMove(product->cost, product->price, band->second, elasticity, category.minMarginPct,
                          rateOf(product->id) * 7);
        if (!move) {
            continue;
        }
        const SiZonePrice &price = band->second;
        SiInsight insight;
        insight.kind = InsightKind::zonePrice;
        insight.productId = product->id;
        insight.title = product->description + " está " + (price.median < product->price ? "arriba" : "abajo")
                        + " del precio de tu zona";
        insight.detail = "Tú en " + context.money(product->price) + ". " + std::to_string(price.stores)
                         + " negocios " + zoneScopeWords(zone, price.local) + " lo venden entre "
                         + context.money(price.p25) + " y " + context.money(price.p75)
                         + " (precio estándar, sin promociones). Con " + context.money(move->price)
                         + " dejarías más a la semana.";
        insight.impact = move->weeklyGain;
        insight.price = move->price;
        // An elasticity learned for this very product earns more certainty than one assumed from
        // its category.
        insight.certainty = isLearned ? 0.8 : 0.6;
        found.push_back(std::move(insight));
    }
    return found;
}

// The starter catalogue's unpriced products among `codes`, asked in slices so that a zone's long list
// never passes the statement's limit of bound values.
std::vector<MissingRow> unpricedStarterProducts(SQLite::Database &connection,
                                                const std::map<std::string, const SiZoneMissing *> &byCode)
{
    std::vector<MissingRow> rows;
    auto next = byCode.begin();
    while (next != byCode.end()) {
        // Points at the map's own keys, which stay put because the map is not changed here.
        std::vector<const std::string *> codes;
        for (; next != byCode.end() && codes.size() < codesPerQuery; ++next) {
            codes.push_back(&next->first);
        }
        // Starts as all commas, then every even position becomes a question mark: three codes give
        // five characters, "?,?,?". The outer loop runs only while a code is left, so the slice
        // has at least one and the subtraction cannot wrap below zero.
        std::string marks(codes.size() * 2 - 1, ',');
        for (std::size_t i = 0; i < codes.size(); ++i) {
            marks[i * 2] = '?';
        }
        // Prepared anew for each slice, because the last one may hold fewer codes: 1,200 codes
        // make slices of 500, 500 and 200.
        SQLite::Statement query(connection, "SELECT id, code, description, department FROM products"
                                            " WHERE source = 'base' AND price = 0 AND code IN ("
                                                + marks + ")");
        for (std::size_t i = 0; i < codes.size(); ++i) {
            query.bind(static_cast<int>(i + 1), *codes[i]);
        }
        while (query.executeStep()) {
            MissingRow row{query.getColumn(0).getString(), query.getColumn(1).getString(),
                           query.getColumn(2).getString(), std::nullopt, nullptr};
            if (!query.getColumn(3).isNull()) {
                row.department = query.getColumn(3).getString();
            }
            // The query returns only rows whose code matched a bound key, so the lookup finds its
            // entry; `at` would throw rather than add an empty one.
            row.entry = byCode.at(row.code);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Picks the missing products that the most stores sell and estimates each one's worth. With 40
// units in `units28` and a median of 2500, a week is 10 units or 25000, and a fifth of it, 5000,
// goes to `findingRounded`.
std::vector<SiInsight> missingProductInsights(const SiFindingsContext &context, const SiZoneData &zone)
{
    std::map<std::string, const SiZoneMissing *> byCode;
    for (const SiZoneMissing &entry : zone.missing) {
        // When a code appears twice in the zone's list, the later entry wins.
        byCode[entry.code] = &entry;
    }
    std::vector<MissingRow> rows = unpricedStarterProducts(context.connection, byCode);
    // Stable, so products sold by equally many stores keep the order in which the query gave them.
    std::stable_sort(rows.begin(), rows.end(), [](const MissingRow &left, const MissingRow &right) {
        return left.entry->stores > right.entry->stores;
    });
    // The minimum keeps this from growing the list with blank rows, whose null `entry` would be
    // dereferenced below: twelve rows become five, three stay three.
    rows.resize(std::min(rows.size(), maxMissing));
    std::vector<SiInsight> found;
    for (MissingRow &row : rows) {
        const SiZoneMissing &entry = *row.entry;
        SiInsight insight;
        insight.kind = InsightKind::missingProduct;
        insight.productId = row.id;
        insight.title = "Te falta " + row.description;
        insight.detail = "Se vende en " + std::to_string(entry.stores) + " negocios "
                         + zoneScopeWords(zone, entry.local) + " a " + context.money(entry.median)
                         + " de precio típico, y tú no lo tienes.";
        // A fifth of a week's sales at the median price.
        insight.impact = findingRounded(entry.units28 / 4 * static_cast<double>(entry.median) * 0.2);
        insight.certainty = 0.6;
        // Moves the description out of the row, so the title above has to be built first.
        insight.newProduct = SiNewProduct{row.id, row.code, std::move(row.description),
                                          std::move(row.department), entry.median};
        found.push_back(std::move(insight));
    }
    return found;
}

} // namespace

std::string zoneScopeWords(const SiZoneData &zone, bool local)
{
    return local ? "en " + zone.place : "en tu estado";
}

std::vector<SiInsight> zoneInsights(const SiFindingsContext &context, const SiZoneData &zone,
                                    const std::set<std::string> &skip, const SiRateOf &rateOf)
{
    if (context.engine.currency() != "MXN") {
        return {};
    }
    std::vector<SiInsight> found = zonePriceInsights(context, zone, skip, rateOf);
    // Spares the catalogue query when the zone lists nothing missing.
    if (!zone.missing.empty()) {
        std::vector<SiInsight> missing = missingProductInsights(context, zone);
        found.insert(found.end(), std::make_move_iterator(missing.begin()),
                     std::make_move_iterator(missing.end()));
    }
    return found;
}
