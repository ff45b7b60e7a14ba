/*
 * Looks for two kinds of savings in what suppliers delivered: another supplier that is cheaper,
 * and a larger lot that cost less per unit. Deliveries are read first and grouped by product and
 * supplier; the purchase orders are then measured against them to see how each supplier filled and
 * dated its orders. `supplierInsights` goes through the delivered products, turns each supplier's
 * purchases into a quote, and lets the detectors compare them. Places in the context's `selling`
 * tie the grouped deliveries back to their products, so that list must stay the same throughout.
 */
#include "data/intelligence/si_supplier_findings.h"

#include "data/intelligence/si_findings_context.h"
#include "data/intelligence/si_sale_payload.h"
#include "data/sql_values.h"
#include "intelligence/si_calendar.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_rounding.h"
#include "intelligence/si_store_detectors.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <unordered_map>

namespace {

using std::chrono::days;
using std::chrono::hours;

constexpr int supplierWindowDays = 180;
// Fewer due orders than this give no rate, so one or two orders do not decide how a supplier is
// judged.
constexpr int fewestOrders = 3;

template <typename Value> using ById = std::unordered_map<std::string, Value>;

// One supplier's deliveries of a product, in delivery order.
struct SupplierPurchases
{
    // Its place in `Deliveries::supplierIds`.
    std::uint32_t supplier = 0;
    // Not empty once `readDeliveries` is done, because an entry is created together with its first
    // purchase; `quoteOf` depends on it.
    std::vector<SiPurchase> purchases;
};

struct Deliveries
{
    // The products that can be sold, by their place in the context's `selling`, in the order they
    // were first delivered; `suppliers[place]` holds a product's suppliers in the order they first
    // delivered it. Numbers rather than ids: half a year of deliveries of the whole catalogue is
    // grouped at every computation.
    std::vector<std::uint32_t> products;
    std::vector<std::vector<SupplierPurchases>> suppliers;
    std::vector<std::string> supplierIds;
    // Purchase order → product → units delivered.
    ById<ById<double>> received;
    // By purchase order, the time of the earliest delivery read for it, whether or not that
    // delivery completed the order.
    ById<SiInstant> firstDelivery;
};

// Counts over a supplier's due orders. `datedOrders` is the part of `dueOrders` that had an
// expected day, and `onTime` the part of those whose first delivery came by its end.
struct SupplierRecord
{
    double ordered = 0.0;
    double filled = 0.0;
    int dueOrders = 0;
    int datedOrders = 0;
    int onTime = 0;
};

struct SupplierBook
{
    ById<std::string> names;
    ById<SupplierRecord> records;
};

// Walks the delivery lines in time order and groups them in one pass. The fields of a delivery are
// read at its first row and kept in locals for the rows that follow, so the query's order has to
// keep the rows of a delivery together.
Deliveries readDeliveries(const SiFindingsContext &context, const Timestamp &since)
{
    // A stored time whose text without its 'Z's is at or after `since` is itself at or after it.
    SQLite::Statement query(
        context.connection,
        "SELECT occurred_at, history_row, line, supplier_id, order_id, product_id, quantity,"
        " unit_cost FROM supplier_delivery_lines_summary WHERE sort_time >= rtrim(?, 'Z')"
        " ORDER BY sort_time, occurred_at, history_row, line");
    query.bind(1, utf8(since.toIso()));
    Deliveries deliveries;
    // One slot for each sellable product, so a place from `context.places()` can index it
    // directly.
    deliveries.suppliers.resize(context.selling.size());
    ById<std::uint32_t> supplierPlaces;
    std::optional<std::int64_t> delivery;
    // The delivery being read, unset when its time does not read.
    std::optional<SiInstant> at;
    std::uint32_t supplier = 0;
    std::optional<std::string> orderId;
    while (query.executeStep()) {
        // `delivery` starts unset and so differs from any row number, which makes the first row
        // open a delivery.
        if (const std::int64_t row = query.getColumn(1).getInt64(); row != delivery) {
            delivery = row;
            const SQLite::Column time = query.getColumn(0);
            at = siInstantOfStored(
                std::string_view(time.getText(), static_cast<std::size_t>(time.getBytes())));
            // `supplier` and `orderId` still belong to the delivery before. The rest of this
            // delivery's rows are skipped by the `!at` test below, so those old values are not
            // used.
            if (!at) {
                continue;
            }
            orderId =
                query.getColumn(4).isNull() ? std::nullopt : std::optional(query.getColumn(4).getString());
            if (orderId) {
                // Keeps the first time met, which the query's order makes the earliest. This comes
                // before the checks on the line, so a delivery counts for its order's date even
                // when none of its lines is usable.
                deliveries.firstDelivery.try_emplace(*orderId, *at);
            }
            const std::string supplierId = query.getColumn(3).getString();
            const auto [supplierPlace, isNewSupplier] = supplierPlaces.try_emplace(
                supplierId, static_cast<std::uint32_t>(deliveries.supplierIds.size()));
            if (isNewSupplier) {
                deliveries.supplierIds.push_back(supplierId);
            }
            supplier = supplierPlace->second;
        }
        const SQLite::Column product = query.getColumn(5);
        const double quantity = query.getColumn(6).getDouble();
        // A cost that cannot be rounded becomes 0 and is dropped by the `unitCost < 1` test below.
        const std::int64_t unitCost = roundHalfAwayFromZero(query.getColumn(7).getDouble()).value_or(0);
        if (!at || query.getColumn(2).getInt() < 0 || product.isNull() || !(quantity > 0.0) || unitCost < 1) {
            continue;
        }
        const std::string_view productId(product.getText(), static_cast<std::size_t>(product.getBytes()));
        if (const auto place = context.places().find(productId); place != context.places().end()) {
            std::vector<SupplierPurchases> &bySupplier = deliveries.suppliers[place->second];
            // An empty list means the product is met for the first time, so it enters `products`
            // once however many suppliers deliver it.
            if (bySupplier.empty()) {
                deliveries.products.push_back(place->second);
            }
            const auto found =
                std::find_if(bySupplier.begin(), bySupplier.end(),
                             [&](const SupplierPurchases &known) { return known.supplier == supplier; });
            (found == bySupplier.end() ? bySupplier.emplace_back(SupplierPurchases{supplier, {}}) : *found)
                .purchases.push_back(SiPurchase{*at, quantity, unitCost});
        }
        // Outside the check for sellable products on purpose of the count: an order's fill covers
        // whatever was ordered. Units add up, so an order delivered as 6 and then 4 has received
        // 10.
        if (orderId) {
            deliveries.received[*orderId][std::string(productId)] += quantity;
        }
    }
    return deliveries;
}

// The suppliers' names and how they filled and kept the dates of their orders that fell due.
SupplierBook readSupplierBook(const SiFindingsContext &context, const Timestamp &since,
                              const Deliveries &deliveries)
{
    SupplierBook book;
    SQLite::Statement names(context.connection, "SELECT id, name FROM suppliers");
    while (names.executeStep()) {
        book.names[names.getColumn(0).getString()] = names.getColumn(1).getString();
    }
    SQLite::Statement orders(context.connection,
                             "SELECT id, supplier_id, expected_on, updated_at FROM purchase_orders"
                             " WHERE status = 'sent' AND rtrim(updated_at, 'Z') >= rtrim(?, 'Z')");
    orders.bind(1, utf8(since.toIso()));
    SQLite::Statement lines(
        context.connection,
        "SELECT product_id, quantity FROM purchase_order_lines WHERE purchase_order_id = ?");
    // The `lines` statement is prepared once and reset and bound anew for each due order.
    while (orders.executeStep()) {
        const std::string orderId = orders.getColumn(0).getString();
        const std::optional<std::int64_t> expectedDay = dayOfIsoDate(orders.getColumn(2).getString());
        const std::optional<Timestamp> updated = Timestamp::tryParseIso(textOf(orders.getColumn(3)));
        // Only one of the two times is needed: an order with an expected day is judged even when
        // `updated_at` does not read.
        if (!expectedDay && !updated) {
            continue;
        }
        // A dated order falls due at the start of its expected day, an undated one a week after it
        // was sent.
        const bool dated = expectedDay.has_value();
        const SiInstant due =
            dated ? localMidnight(*expectedDay, context.zone) : siInstantOf(*updated) + days{7};
        // Orders not yet due are left out altogether, so a supplier is not marked down for goods
        // it still has time to deliver.
        if (due > context.instant) {
            continue;
        }
        SupplierRecord &record = book.records[orders.getColumn(1).getString()];
        ++record.dueOrders;
        const auto received = deliveries.received.find(orderId);
        lines.reset();
        lines.bind(1, orderId);
        while (lines.executeStep()) {
            const double quantity = lines.getColumn(1).getDouble();
            double delivered = 0.0;
            if (received != deliveries.received.end()) {
                const auto units = received->second.find(lines.getColumn(0).getString());
                delivered = units == received->second.end() ? 0.0 : units->second;
            }
            record.ordered += quantity;
            // Capped for each line, so a surplus of one product does not hide a shortage of
            // another. Ordered 10 and 4, delivered 15 and 0: 10 of 14 is filled, about 71 %. An
            // order without deliveries adds to `ordered` alone.
            record.filled += std::min(quantity, delivered);
        }
        if (dated) {
            ++record.datedOrders;
            const auto first = deliveries.firstDelivery.find(orderId);
            // On time: by the end of the expected day.
            if (first != deliveries.firstDelivery.end() && first->second <= due + hours{24}) {
                ++record.onTime;
            }
        }
    }
    return book;
}

// Describes a supplier by its latest purchase of the product, not by an average or its lowest
// cost. `purchases` must not be empty, as the latest one is dereferenced.
SiSupplierQuote quoteOf(const SupplierBook &book, const std::string &supplierId,
                        const std::vector<SiPurchase> &purchases)
{
    const auto latest =
        std::max_element(purchases.begin(), purchases.end(),
                         [](const SiPurchase &a, const SiPurchase &b) { return a.at < b.at; });
    const auto name = book.names.find(supplierId);
    SiSupplierQuote quote{name == book.names.end() ? "otro proveedor" : name->second,
                          latest->unitCost,
                          static_cast<int>(purchases.size()),
                          latest->at,
                          std::nullopt,
                          std::nullopt};
    const auto record = book.records.find(supplierId);
    if (record != book.records.end()) {
        const SupplierRecord &counts = record->second;
        // The two rates have separate thresholds: with two dated orders and one undated, all due,
        // the fill rate is given but the on-time rate stays unset. The check on `ordered` prevents
        // a division by zero.
        if (counts.dueOrders >= fewestOrders && counts.ordered > 0.0) {
            quote.fillRate = counts.filled / counts.ordered;
        }
        if (counts.datedOrders >= fewestOrders) {
            quote.onTimeRate = static_cast<double>(counts.onTime) / counts.datedOrders;
        }
    }
    return quote;
}

SiInsight betterSupplierInsight(const SiFindingsContext &context, const SiProduct &product,
                                const SiBetterSupplier &found, double weeklyUnits)
{
    SiInsight insight;
    insight.kind = InsightKind::betterSupplier;
    // The prefix keeps this insight's id apart from the plain product id and from the "volumen:"
    // ones below.
    insight.productId = "proveedor:" + product.id;
    insight.title = found.better.supplier + " te da " + product.description + " más barato";
    const std::string fillText = found.better.fillRate
                                     ? "Te ha surtido "
                                           + std::to_string(findingRounded(*found.better.fillRate * 100.0))
                                           + " % de lo pedido."
                                     : "Todavía no hay órdenes suficientes para medir cómo cumple.";
    insight.detail = "Tu última compra a " + found.current.supplier + " fue a "
                     + context.money(found.current.unitCost) + " y a " + found.better.supplier + " a "
                     + context.money(found.better.unitCost) + ". " + fillText
                     + " Confirma el precio antes de cambiar.";
    // The saving per unit over a week's sales: 150 at 8.4 units a week gives 1260.
    insight.impact = findingRounded(static_cast<double>(found.saving) * weeklyUnits);
    // Without a fill rate the supplier's reliability is unmeasured, so the certainty drops;
    // `suggestionPriority` multiplies by it, and an impact of 1260 then counts as 756 instead of
    // 1008.
    insight.certainty = found.better.fillRate ? 0.8 : 0.6;
    return insight;
}

// `dailyRate` must be above 0, because the text divides by it: a lot of 48 pieces at 2 a day is
// said to sell in 24 days. The caller skips products that do not sell.
SiInsight volumeSavingInsight(const SiFindingsContext &context, const SiProduct &product,
                              const std::string &supplierId, const std::string &supplierName,
                              const SiVolumeSaving &saving, double dailyRate)
{
    SiInsight insight;
    insight.kind = InsightKind::volumeSaving;
    // The supplier is part of the id because one product can have a volume saving with several
    // suppliers.
    insight.productId = "volumen:" + product.id + ":" + supplierId;
    insight.title = "Pedir más " + product.description + " te sale más barato";
    insight.detail =
        "En tus entregas de " + supplierName + ", " + std::to_string(findingRounded(saving.bulkQuantity))
        + " piezas salieron a " + context.money(saving.bulkUnitCost) + " y "
        + std::to_string(findingRounded(saving.smallQuantity)) + " a " + context.money(saving.smallUnitCost)
        + ". Se venden en " + std::to_string(findingRounded(saving.bulkQuantity / dailyRate))
        + " días. Confirma el descuento con el proveedor: sale de lo que pagaste, no de una lista"
          " suya.";
    // The difference in unit cost over a week's sales: 1000 against 900 at 2 a day gives 100 × 7 ×
    // 2 = 1400.
    insight.impact =
        findingRounded(static_cast<double>(saving.smallUnitCost - saving.bulkUnitCost) * 7.0 * dailyRate);
    insight.certainty = 0.6;
    return insight;
}

} // namespace

std::vector<SiInsight> supplierInsights(const SiFindingsContext &context)
{
    // Deliveries and orders share this start, so both are taken from the same span of time.
    const Timestamp since = context.now.plusDays(-supplierWindowDays);
    const Deliveries deliveries = readDeliveries(context, since);
    if (deliveries.products.empty()) {
        return {};
    }
    SupplierBook book;
    // Only the reading of names and orders is covered here; an exception from `readDeliveries`
    // goes on to the caller.
    try {
        book = readSupplierBook(context, since, deliveries);
    } catch (const SQLite::Exception &) {
        // Without names and records a supplier cannot be judged fairly: no finding at all.
        return {};
    }
    std::vector<SiInsight> insights;
    for (const std::uint32_t place : deliveries.products) {
        const SiProduct *product = context.selling[place];
        const double dailyRate = context.dailyRate(product->id);
        // Both impacts are scaled by weekly sales, so a product that does not sell has no saving
        // to show. Written as a negation, the test also skips a rate that is not a number.
        if (!(7.0 * dailyRate > 0.0)) {
            continue;
        }
        const std::vector<SupplierPurchases> &bySupplier = deliveries.suppliers[place];
        std::vector<SiSupplierQuote> quotes;
        for (const SupplierPurchases &supplied : bySupplier) {
            quotes.push_back(quoteOf(book, deliveries.supplierIds[supplied.supplier], supplied.purchases));
        }
        // Gives at most one finding for a product, chosen among the quotes of all its suppliers.
        if (const std::optional<SiBetterSupplier> better = betterSupplier(quotes, context.instant)) {
            insights.push_back(betterSupplierInsight(context, *product, *better, 7.0 * dailyRate));
        }
        const SiCategory &category = context.engine.knowledge().categoryFor(
            product->department ? std::optional<std::string_view>(*product->department) : std::nullopt,
            std::string_view(product->description));
        // Each supplier's purchases are compared only with each other, so a price gap between two
        // suppliers is not mistaken for the effect of a larger lot.
        for (const SupplierPurchases &supplied : bySupplier) {
            const std::string &supplierId = deliveries.supplierIds[supplied.supplier];
            const std::optional<SiVolumeSaving> saving =
                volumeSaving(supplied.purchases, context.instant, category.shelfLifeDays, dailyRate);
            if (saving) {
                const auto name = book.names.find(supplierId);
                insights.push_back(volumeSavingInsight(
                    context, *product, supplierId, name == book.names.end() ? "tu proveedor" : name->second,
                    *saving, dailyRate));
            }
        }
    }
    return insights;
}
