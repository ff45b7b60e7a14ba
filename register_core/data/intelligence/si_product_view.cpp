/*
 * Builds one `SiProduct` per catalogue row by reading the register's tables into maps keyed by
 * product id and joining those maps to the rows in memory. `siStockView` fills the stock side;
 * `siProductView` starts from its result and adds promotions, losses and supplier costs. Order
 * matters there: the loss reader needs the catalogue costs, the dated lots and the ends of the
 * engine's promotions, so all three are gathered before it runs. Each entry point fills a
 * `ViewSources` of its own, and a product absent from a map gets an empty or zero value.
 */
#include "data/intelligence/si_product_view.h"

#include "data/database/summary_catch_up.h"
#include "data/intelligence/si_sale_payload.h"
#include "data/intelligence/si_sold_sale_reader.h"
#include "data/intelligence/si_voided_sales.h"
#include "data/kits/kit_shares.h"
#include "data/stock/untracked_stock.h"
#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "intelligence/si_rounding.h"

#include <QString>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <chrono>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace {

using std::chrono::days;

// These windows are subtracted from an instant, so they are spans of 24 hours reaching back from
// `now`, not local calendar days.
constexpr days receiptDays{60};
constexpr days lossDays{28};
// Caps the rows fetched, voided sales included, since those are skipped only after the fetch.
constexpr int lossSales = 20000;
// Counts deliveries, not products: a product last delivered before the latest 3000 gets no
// supplier cost.
constexpr int deliveryReach = 3000;

// The cheapest promotion met so far for a product. Both fields are replaced together, so `fromSi`
// describes the promotion that set `unitPrice`.
struct Promo
{
    std::int64_t unitPrice = 0;
    bool fromSi = false;
};

// What the view gathers by product id before building one `SiProduct` per catalogue row.
struct ViewSources
{
    // Filled by `siStockView`, as are `lots` and `stock`; the other maps belong to
    // `siProductView`.
    std::unordered_map<std::string, std::vector<SiReceipt>> receipts;
    std::unordered_map<std::string, std::vector<SiLot>> lots;
    std::unordered_map<std::string, double> stock;
    std::unordered_map<std::string, Promo> promos;
    // Products that have a lot with an expiry date, used up or not, whereas `lots` holds only
    // those with units remaining.
    std::unordered_set<std::string> datedLots;
    // The local date text ("9999" for none) up to which the engine's latest promotion runs.
    std::unordered_map<std::string, std::string> siPromoEnds;
    // Money lost per product, as a sum of amounts already rounded line by line.
    std::unordered_map<std::string, std::int64_t> losses;
    std::unordered_map<std::string, double> unitsBelowCost;
    // Newest first and at most two per product; the list may be empty when no delivery line gave a
    // cost above zero.
    std::unordered_map<std::string, std::vector<std::int64_t>> supplierCosts;
};

// "YYYY-MM-DD" of the register's local calendar day of `at`.
std::string localDateText(SiInstant at, const LocalTimeZone &zone)
{
    // `readLocal` has already applied the zone, so its day number is turned into a date without
    // another shift.
    const std::chrono::year_month_day date{std::chrono::sys_days{days{readLocal(at, zone).day}}};
    char text[16];
    // The zero padding makes these texts sort as dates, which the promotion query and the loss
    // reader both rely on when they compare them as strings.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// Nothing when the text does not read as an ISO time; the row readers then skip the row, and
// `expiryOf` tries a bare date.
std::optional<SiInstant> instantOf(const std::string &text)
{
    const std::optional<Timestamp> at = Timestamp::tryParseIso(QString::fromStdString(text));
    return at ? std::optional(siInstantOf(*at)) : std::nullopt;
}

// A lot expires when its local day begins; a full time, when one is stored, is taken as it is.
std::optional<SiInstant> expiryOf(const std::string &text, const LocalTimeZone &zone)
{
    if (std::optional<SiInstant> at = instantOf(text)) {
        return at;
    }
    // Only the leading date is matched, and all three numbers must be found; whatever follows the
    // day is ignored.
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    if (std::sscanf(text.c_str(), "%4d-%2u-%2u", &year, &month, &day) != 3) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{month},
                                           std::chrono::day{day}};
    // Refuses dates the calendar lacks, such as 2026-02-30, which the scan alone lets through.
    if (!date.ok()) {
        return std::nullopt;
    }
    // Local midnight is UTC midnight less the zone's offset. At six hours behind UTC, 2026-03-10
    // begins at 00:00 minus -6 h, which is 06:00 UTC on that day.
    const SiInstant utcMidnight{std::chrono::sys_days{date}};
    return utcMidnight - zone.utcOffsetAt(utcMidnight);
}

// A missing or non-numeric member counts 0, which the callers treat as no quantity, no discount or
// no known cost.
double figureIn(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : 0.0;
}

// Runs one optional source; a database error keeps what it read so far.
template <typename Read> void readOptional(Read read)
{
    // Only database errors are swallowed, such as a missing table. The readers write straight into
    // the caller's maps, which is why the rows before the error survive; other exceptions pass
    // through.
    try {
        read();
    } catch (const SQLite::Exception &) {
    }
}

void readReceipts(SQLite::Database &connection, SiInstant now, ViewSources &sources)
{
    SQLite::Statement query(connection, "SELECT product_id, delta, occurred_at FROM stock_movements"
                                        " WHERE type = 'in' AND delta > 0 AND occurred_at >= ?");
    // `occurred_at` is compared as text, so the bound has to be written in the stored form that
    // `storedTimeOf` gives.
    query.bind(1, storedTimeOf(now - receiptDays));
    while (query.executeStep()) {
        // A movement whose time does not read is dropped. The query asks for no order, so nothing
        // may assume that a product's receipts are sorted.
        if (const std::optional<SiInstant> at = instantOf(query.getColumn(2).getString())) {
            sources.receipts[query.getColumn(0).getString()].push_back({*at, query.getColumn(1).getDouble()});
        }
    }
}

// Lots already past their date are kept as long as units remain; the query filters on quantity and
// on having a date, not on `now`.
void readLots(SQLite::Database &connection, const LocalTimeZone &zone, ViewSources &sources)
{
    SQLite::Statement query(connection, "SELECT product_id, remaining, expires_at FROM stock_lots"
                                        " WHERE remaining > 0 AND expires_at IS NOT NULL");
    while (query.executeStep()) {
        if (const std::optional<SiInstant> expires = expiryOf(query.getColumn(2).getString(), zone)) {
            sources.lots[query.getColumn(0).getString()].push_back(
                {query.getColumn(1).getDouble(), *expires});
        }
    }
}

void readStock(SQLite::Database &connection, ViewSources &sources)
{
    // All or nothing, unlike the sources under `readOptional`: a map cut short would mix real
    // quantities with the zeros that `valueIn` gives to the products not reached.
    try {
        SQLite::Statement query(connection, "SELECT product_id, quantity FROM stock");
        while (query.executeStep()) {
            sources.stock[query.getColumn(0).getString()] = query.getColumn(1).getDouble();
        }
    } catch (const SQLite::Exception &) {
        sources.stock.clear();
    }
}

// The branch's price wins over the general one, and the average cost over the catalogue's unless
// it is null or 0. Both queries must list the same columns in the same order, because
// `readCatalogue` reads them by index.
const char *const catalogueWithCosts =
    "SELECT p.id, p.description, p.department, COALESCE(p.branch_price, p.price),"
    " CASE WHEN c.average_cost IS NOT NULL AND c.average_cost <> 0 THEN c.average_cost ELSE p.cost END,"
    " p.min_stock, p.active, p.unit FROM products p LEFT JOIN stock_costs c ON c.product_id = p.id";
const char *const catalogueAlone =
    "SELECT p.id, p.description, p.department, COALESCE(p.branch_price, p.price),"
    " p.cost, p.min_stock, p.active, p.unit FROM products p";

std::vector<SiProduct> readCatalogue(SQLite::Database &connection)
{
    std::optional<SQLite::Statement> query;
    // A statement is compiled when it is constructed, so a missing `stock_costs` table shows here,
    // before any row is read. An error from the second query, or while stepping, is not caught.
    try {
        query.emplace(connection, catalogueWithCosts);
    } catch (const SQLite::Exception &) {
        query.emplace(connection, catalogueAlone);
    }
    std::vector<SiProduct> products;
    while (query->executeStep()) {
        SiProduct product;
        product.id = query->getColumn(0).getString();
        product.description = query->getColumn(1).getString();
        if (!query->getColumn(2).isNull()) {
            product.department = query->getColumn(2).getString();
        }
        product.price = query->getColumn(3).getInt64();
        // SQLite reads a null cost as 0, and the loss reader takes a cost below 1 as unknown.
        product.cost = query->getColumn(4).getInt64();
        product.minStock = query->getColumn(5).getDouble();
        // A null flag counts as active.
        product.active = query->getColumn(6).isNull() || query->getColumn(6).getInt() == 1;
        if (!query->getColumn(7).isNull()) {
            product.unit = query->getColumn(7).getString();
        }
        products.push_back(std::move(product));
    }
    return products;
}

void readPromotions(SQLite::Database &connection, const std::string &today, ViewSources &sources)
{
    // A promotion runs through the local day its end names, whatever its branch or hours.
    SQLite::Statement query(
        connection, "SELECT product_id, kind, quantity, price, origin FROM promotions"
                    " WHERE active = 1 AND deleted = 0 AND (ends_at IS NULL OR substr(ends_at, 1, 10) >= ?)");
    // Only the first ten characters of the end are compared with today's local date, so a
    // promotion ending today still counts whatever time is stored with it.
    query.bind(1, today);
    while (query.executeStep()) {
        const double quantity = query.getColumn(2).getDouble();
        const std::int64_t price = query.getColumn(3).getInt64();
        // A bundle's price is spread over its units: 3 for 5000 gives 1666.67, rounded to 1667. A
        // bundle without a positive quantity keeps its price undivided.
        const std::int64_t unitPrice =
            query.getColumn(1).getString() == "bundle" && quantity > 0
                ? roundHalfAwayFromZero(static_cast<double>(price) / quantity).value_or(0)
                : price;
        // Also drops a bundle whose division could not be rounded, since that falls back to 0.
        if (unitPrice <= 0) {
            continue;
        }
        const std::string productId = query.getColumn(0).getString();
        const auto [found, added] = sources.promos.try_emplace(productId);
        // A fresh entry holds price 0, which no positive price undercuts, so `added` is needed to
        // store the first promotion. On equal prices the one read first stays.
        if (added || unitPrice < found->second.unitPrice) {
            found->second = {unitPrice, query.getColumn(4).getString() == "si"};
        }
    }
}

void readDatedLotProducts(SQLite::Database &connection, ViewSources &sources)
{
    // There is no condition on `remaining`: the losses look back over weeks, and a dated lot sold
    // out since then must still excuse the sales that cleared it.
    SQLite::Statement query(connection,
                            "SELECT DISTINCT product_id FROM stock_lots WHERE expires_at IS NOT NULL");
    while (query.executeStep()) {
        sources.datedLots.insert(query.getColumn(0).getString());
    }
}

void readSiPromotionEnds(SQLite::Database &connection, ViewSources &sources)
{
    // "9999" sorts after the ordinary dates, so a promotion without an end wins the MAX. Inactive
    // and ended promotions are read too, because past sales are judged against them.
    SQLite::Statement query(connection, "SELECT product_id, MAX(COALESCE(substr(ends_at, 1, 10), '9999'))"
                                        " FROM promotions WHERE origin = 'si' GROUP BY product_id");
    while (query.executeStep()) {
        sources.siPromoEnds[query.getColumn(0).getString()] = query.getColumn(1).getString();
    }
}

// A sale line's price per unit after its discount.
double netUnitPrice(double unitPrice, double quantity, double discount)
{
    // The quantity must be above zero, which both callers check first. Three units at 1000 with
    // 600 off give (3000 - 600) / 3 = 800 each.
    return (unitPrice * quantity - discount) / quantity;
}

// Whether any line of the sale may have sold below cost: one under its catalogue cost, or one whose
// product has no catalogue cost and so is judged by the line's own. Most sales have none, and are
// passed over without building their document.
bool mayHaveLossBelowCost(const SiSoldSale &sale, const std::unordered_map<std::string, std::int64_t> &costs)
{
    for (const SiSoldLine &line : sale.lines) {
        if (!(line.quantity > 0)) {
            continue;
        }
        const auto known = costs.find(line.productId);
        const std::int64_t cost = known != costs.end() ? known->second : 0;
        // `SiSoldLine` carries no cost, so a line without a catalogue cost cannot be settled here;
        // answering true sends the sale on to the full check.
        if (cost < 1
            || netUnitPrice(line.unitPrice, line.quantity, line.discount) < static_cast<double>(cost)) {
            return true;
        }
    }
    return false;
}

// Units sold below cost and the money they lost. A promotion's line is no loss when it clears dated
// stock or runs under the engine's own promotion: both were chosen to sell below cost.
void readLossesBelowCost(SQLite::Database &connection, SiInstant now, const LocalTimeZone &zone,
                         const std::unordered_map<std::string, std::int64_t> &costs, ViewSources &sources)
{
    const Timestamp since = Timestamp::fromMicros((now - lossDays).time_since_epoch().count());
    // Gathered once for the whole window, so that each sale needs only a lookup by its id.
    const std::unordered_set<std::string> voided = voidedSalesSince(connection, since);
    SQLite::Statement query(connection, "SELECT id, payload, occurred_at FROM si_history"
                                        " WHERE type = 'sale.recorded' AND occurred_at >= ? LIMIT ?");
    query.bind(1, storedTimeOf(now - lossDays));
    query.bind(2, lossSales);
    while (query.executeStep()) {
        if (voided.contains(query.getColumn(0).getString())) {
            continue;
        }
        const char *const stored = query.getColumn(1).getText();
        // The cheap pass over the text. Only the lines are looked at, so an empty instant will do
        // for the sale's time.
        if (!mayHaveLossBelowCost(soldSaleOfText(SiInstant{}, stored), costs)) {
            continue;
        }
        // With exceptions turned off, broken text gives a discarded value that is not an object,
        // and the check below skips it.
        const Json payload = Json::parse(stored, nullptr, false);
        const auto lines = payload.is_object() ? payload.find("lines") : payload.end();
        if (!payload.is_object() || lines == payload.end() || !lines->is_array()) {
            continue;
        }
        // Worked out at most once per sale, and only when a promoted line sold below cost has an
        // engine promotion to be compared with.
        std::optional<std::string> saleDay;
        for (const Json &line : *lines) {
            const auto productField = line.is_object() ? line.find("productId") : line.end();
            if (!line.is_object() || productField == line.end() || !productField->is_string()) {
                continue;
            }
            const double quantity = figureIn(line, "quantity");
            if (!(quantity > 0)) {
                continue;
            }
            const std::string &productId = productField->get_ref<const std::string &>();
            const auto known = costs.find(productId);
            std::int64_t unitCost = known != costs.end() ? known->second : 0;
            // The catalogue's cost comes first and the cost recorded on the line stands in for it;
            // with neither, no loss can be told and the line is left out.
            if (unitCost < 1) {
                unitCost = roundHalfAwayFromZero(figureIn(line, "unitCost")).value_or(0);
            }
            if (unitCost < 1) {
                continue;
            }
            const double unitPrice =
                netUnitPrice(figureIn(line, "unitPrice"), quantity, figureIn(line, "discount"));
            // Selling exactly at cost is no loss.
            if (unitPrice >= static_cast<double>(unitCost)) {
                continue;
            }
            // The excuses below hold only for lines that carry a promotion; a plain line below
            // cost counts even when its product has dated lots.
            if (line.contains("promotion")) {
                if (sources.datedLots.contains(productId)) {
                    continue;
                }
                if (const auto end = sources.siPromoEnds.find(productId); end != sources.siPromoEnds.end()) {
                    if (!saleDay) {
                        const std::optional<SiInstant> at = instantOf(query.getColumn(2).getString());
                        // A time that does not read gives an empty text, which sorts before every
                        // end date, so the line is excused instead of counted.
                        saleDay = at ? localDateText(*at, zone) : std::string();
                    }
                    // With an end of "2026-03-10", a promoted line sold on the 10th is excused and
                    // one sold on the 11th counts as a loss.
                    if (*saleDay <= end->second) {
                        continue;
                    }
                }
            }
            // With a cost of 1200, a net price of 1000 and 2.5 units, this adds 500. Rounding
            // happens per line, before the sum.
            sources.losses[productId] +=
                roundHalfAwayFromZero((static_cast<double>(unitCost) - unitPrice) * quantity).value_or(0);
            sources.unitsBelowCost[productId] += quantity;
        }
    }
}

void readSupplierCosts(SQLite::Database &connection, ViewSources &sources)
{
    // Newest first, because the order in which costs are met decides which is the last and which
    // the previous.
    SQLite::Statement query(connection, "SELECT payload FROM si_history WHERE type = 'supplier.delivery'"
                                        " ORDER BY occurred_at DESC LIMIT ?");
    query.bind(1, deliveryReach);
    while (query.executeStep()) {
        const Json payload = Json::parse(query.getColumn(0).getText(), nullptr, false);
        const auto lines = payload.is_object() ? payload.find("lines") : payload.end();
        if (!payload.is_object() || lines == payload.end() || !lines->is_array()) {
            continue;
        }
        for (const Json &line : *lines) {
            const auto productField = line.is_object() ? line.find("productId") : line.end();
            if (!line.is_object() || productField == line.end() || !productField->is_string()) {
                continue;
            }
            const std::int64_t cost = roundHalfAwayFromZero(figureIn(line, "unitCost")).value_or(0);
            // Taking the reference creates the entry even when no cost is added, so a product may
            // be present with an empty list.
            std::vector<std::int64_t> &known = sources.supplierCosts[productField->get<std::string>()];
            // Zero or unreadable costs take no place in the pair. Two lines for a product in one
            // delivery can fill both places.
            if (cost > 0 && known.size() < 2) {
                known.push_back(cost);
            }
        }
    }
}

// Returns a copy, and for an unknown key an empty or zero value without adding it to the map.
template <typename Value>
Value valueIn(const std::unordered_map<std::string, Value> &map, const std::string &key)
{
    const auto found = map.find(key);
    return found != map.end() ? found->second : Value{};
}

} // namespace

std::vector<SiProduct> siStockView(SQLite::Database &connection, SiInstant now, const LocalTimeZone &zone)
{
    catchUpSummaries(connection);
    ViewSources sources;
    readReceipts(connection, now, sources);
    readOptional([&] { readLots(connection, zone, sources); });
    readStock(connection, sources);
    std::vector<SiProduct> products = readCatalogue(connection);
    // Not wrapped in `readOptional`, so an error here goes on to the caller.
    const UntrackedStock untracked = untrackedStockOf(connection);
    std::unordered_map<std::string, std::vector<SiKitShare>> inKits;
    readOptional([&] {
        for (KitShare &share : kitSharesOf(connection)) {
            // Turns the shares round, from kits listing their components to each component listing
            // the kits that use it.
            inKits[share.componentId].push_back({std::move(share.kitId), share.quantity});
        }
    });
    for (SiProduct &product : products) {
        product.inKits = valueIn(inKits, product.id);
        product.receipts = valueIn(sources.receipts, product.id);
        product.lots = valueIn(sources.lots, product.id);
        product.stock = valueIn(sources.stock, product.id);
        // A product without a stock row also reads as 0 units, so this flag has to be consulted
        // before a zero is taken as sold out.
        product.stockKept = !untracked.covers(product.id);
    }
    return products;
}

std::vector<SiProduct> siProductView(SQLite::Database &connection, SiInstant now, const LocalTimeZone &zone)
{
    catchUpSummaries(connection);
    std::vector<SiProduct> products = siStockView(connection, now, zone);
    // Starts empty: receipts, lots and stock are already inside `products` and must not be
    // assigned again from here.
    ViewSources sources;
    const std::string today = localDateText(now, zone);
    std::unordered_map<std::string, std::int64_t> costs;
    costs.reserve(products.size());
    for (const SiProduct &product : products) {
        // Products with cost 0 are entered too; the loss reader treats them like unknown ones and
        // falls back to the line's cost.
        costs.emplace(product.id, product.cost);
    }
    // Each source has its own guard, so a failure in one does not keep the next from being read.
    readOptional([&] { readPromotions(connection, today, sources); });
    readOptional([&] { readDatedLotProducts(connection, sources); });
    readOptional([&] { readSiPromotionEnds(connection, sources); });
    readLossesBelowCost(connection, now, zone, costs, sources);
    try {
        readSupplierCosts(connection, sources);
    } catch (const std::exception &) {
        // Supplier costs only sharpen a finding; the ones read before the error stay.
    }
    for (SiProduct &product : products) {
        // Looked up directly so that a product without a promotion keeps the defaults of
        // `SiProduct`; the supplier costs below are guarded for the same reason.
        if (const auto promo = sources.promos.find(product.id); promo != sources.promos.end()) {
            product.promoPrice = promo->second.unitPrice;
            product.promoFromSi = promo->second.fromSi;
        }
        product.lossBelowCost28 = valueIn(sources.losses, product.id);
        product.unitsBelowCost28 = valueIn(sources.unitsBelowCost, product.id);
        const std::vector<std::int64_t> supplier = valueIn(sources.supplierCosts, product.id);
        if (!supplier.empty()) {
            product.lastCost = supplier[0];
        }
        if (supplier.size() > 1) {
            product.previousCost = supplier[1];
        }
    }
    return products;
}
