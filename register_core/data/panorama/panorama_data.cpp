/*
 * Gathers the dashboard's figures from the register's database and its customer and supplier
 * stores. Sales, their version, the money totals and the sold-out check go through the one
 * database connection, while slow movers and period comparisons are handed to a reports
 * repository. That repository and the kept sales are built on first use and then held for the
 * object's life, so later calls share them. The money totals and the sold-out check walk the same
 * ordered list of active products, each cut at its own cap.
 */
#include "data/panorama/panorama_data.h"

#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/panorama/panorama_sales.h"
#include "data/reports/report_types.h"
#include "data/reports/reports_repository.h"
#include "data/sql_values.h"
#include "data/stock/untracked_stock.h"
#include "data/suppliers/supplier_repository.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cmath>

namespace {

// The caps cut the product list before stock is looked at: with 6000 active products, the
// inventory sums leave out the last 1000 of the list, whatever stock those hold.
constexpr int moneyCatalogueCap = 5000;
constexpr int soldOutCatalogueCap = 2000;
constexpr int slowMoverCount = 5;

// The first active products in the catalogue list's order (priced first, then by description), at
// the price this branch sells them; the limit is bound as the first parameter.
constexpr char firstCatalogueProducts[] =
    "(SELECT id, description, coalesce(branch_price, price) AS price, cost, coalesce(branch_price, price) > "
    "0 "
    "AS priced FROM products WHERE active = 1 ORDER BY priced DESC, description, id LIMIT ?) AS p";

} // namespace

// Keeps references to the stores, which must outlive this object; nothing is read yet.
PanoramaData::PanoramaData(Stores stores)
    : _stores(stores)
{
}

// Defined here because the header only declares the types held by the unique pointers, and
// deleting them needs the full types.
PanoramaData::~PanoramaData() = default;

const std::vector<PanoramaSale> &PanoramaData::localSales(Timestamp now, Timestamp shownFrom)
{
    // Made once and held, since a new keeper on each call would have no earlier sales to reuse.
    if (!_localSales) {
        _localSales = std::make_unique<PanoramaKeptSales>();
    }
    return _localSales->at(_stores.database.connection(), now, salesVersion(), shownFrom);
}

qint64 PanoramaData::salesVersion()
{
    return panoramaSalesVersion(_stores.database.connection());
}

PanoramaBestAndDepartments PanoramaData::bestAndDepartments(const PanoramaSalesInRange &salesInRange)
{
    PanoramaProducts products(_stores.database.connection());
    // The lines are grouped once for both rankings, and the shared product lookup lets departments
    // reuse what the best sellers already read.
    const std::vector<PanoramaProductSales> sold = panoramaProductSales(salesInRange);
    return {panoramaTopSellers(sold, products), panoramaDepartments(sold, products)};
}

std::vector<PanoramaSlowMover> PanoramaData::slowMovers(Timestamp from, Timestamp to, Timestamp now)
{
    std::vector<PanoramaSlowMover> movers;
    for (const SlowMover &mover : reports().slowMovers(from, to, slowMoverCount)) {
        std::optional<int> days;
        if (mover.lastSoldAt) {
            // Counts full 24-hour spans, not calendar days: a last sale 36 hours ago gives 1. A
            // product never sold keeps an empty value, distinct from 0 for one sold within the
            // last day.
            days = static_cast<int>((now.micros() - mover.lastSoldAt->micros())
                                    / (86400LL * Timestamp::microsPerSecond));
        }
        movers.push_back({mover.description, days});
    }
    return movers;
}

PanoramaMoney PanoramaData::money()
{
    // Summed in the catalogue's order (CROSS keeps it the outer loop), as the products were read.
    SQLite::Statement inventory(
        _stores.database.connection(),
        std::string("SELECT coalesce(sum(CASE (SELECT "
                    "costing_method FROM inventory_settings WHERE id = 1) WHEN 'last' THEN "
                    "coalesce(c.last_cost, p.cost) ELSE coalesce(c.average_cost, p.cost) END "
                    "* s.quantity), 0.0), coalesce(sum(p.price * s.quantity), 0.0) FROM ")
            + firstCatalogueProducts
            + " CROSS JOIN stock AS s ON s.product_id = p.id "
              "LEFT JOIN stock_costs AS c ON c.product_id = p.id WHERE s.quantity > 0");
    // The costing method 'last' takes the last cost; another value, or no settings row, takes the
    // average. Either falls back to the product's own cost when null. Stock at or below zero is
    // filtered out, so it never lowers the sums.
    inventory.bind(1, moneyCatalogueCap);
    double atCost = 0;
    double atPrice = 0;
    if (inventory.executeStep()) {
        atCost = inventory.getColumn(0).getDouble();
        atPrice = inventory.getColumn(1).getDouble();
    }
    qint64 payable = 0;
    for (const Supplier &supplier : _stores.suppliers.list()) {
        payable += supplier.active ? supplier.balance : 0;
    }
    // Rounded once, after summing, because quantities can be fractional: 1.5 units at 333 make
    // 499.5, which becomes 500.
    return {std::llround(atCost), std::llround(atPrice), _stores.customers.debt().total, payable};
}

std::optional<QString> PanoramaData::soldOut()
{
    // Only stock the shop counts can run out: not a kit's, nor any while inventory is off.
    const UntrackedStock untracked = untrackedStockOf(_stores.database.connection());
    if (untracked.inventoryOff) {
        return std::nullopt;
    }
    // A product with no stock row counts as zero and so as run out. The order is stated again
    // outside because a subquery's order is not guaranteed to survive the join.
    SQLite::Statement first(
        _stores.database.connection(),
        std::string("SELECT p.description, p.id FROM ") + firstCatalogueProducts
            + " LEFT JOIN stock AS s ON s.product_id = p.id WHERE coalesce(s.quantity, 0) "
              "<= 0 ORDER BY p.priced DESC, p.description, p.id");
    first.bind(1, soldOutCatalogueCap);
    // Products whose stock is not tracked are stepped over, so the answer may come from a later
    // row.
    while (first.executeStep()) {
        if (!untracked.covers(first.getColumn(1).getString())) {
            return textOf(first.getColumn(0));
        }
    }
    return std::nullopt;
}

bool PanoramaData::keepsStock()
{
    return !untrackedStockOf(_stores.database.connection()).inventoryOff;
}

ReportComparison PanoramaData::compare(Timestamp from, Timestamp to)
{
    return reports().compare(from, to);
}

ReportsRepository &PanoramaData::reports()
{
    if (!_reports) {
        _reports = std::make_unique<ReportsRepository>(_stores.database);
    }
    return *_reports;
}
