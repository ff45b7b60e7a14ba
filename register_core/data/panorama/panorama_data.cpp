#include "data/panorama/panorama_data.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/panorama/panorama_sales.h"
#include "data/reports/report_types.h"
#include "data/reports/reports_repository.h"
#include "data/stock/stock_sqlite.h"
#include "data/suppliers/supplier_repository.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cmath>

namespace {

constexpr int moneyCatalogueCap = 5000;
constexpr int soldOutCatalogueCap = 2000;
constexpr int slowMoverCount = 5;

} // namespace

PanoramaData::PanoramaData(Stores stores)
    : _stores(stores)
{
}

PanoramaData::~PanoramaData() = default;

const std::vector<PanoramaSale> &PanoramaData::localSales(Timestamp now, Timestamp shownFrom)
{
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
    return {panoramaTopSellers(salesInRange, products), panoramaDepartments(salesInRange, products)};
}

std::vector<PanoramaSlowMover> PanoramaData::slowMovers(Timestamp from, Timestamp to, Timestamp now)
{
    std::vector<PanoramaSlowMover> movers;
    for (const SlowMover &mover : reports().slowMovers(from, to, slowMoverCount)) {
        std::optional<int> days;
        if (mover.lastSoldAt) {
            days = static_cast<int>((now.micros() - mover.lastSoldAt->micros())
                                    / (86400LL * Timestamp::microsPerSecond));
        }
        movers.push_back({mover.description, days});
    }
    return movers;
}

PanoramaMoney PanoramaData::money()
{
    double atCost = 0;
    double atPrice = 0;
    for (const Product &product : _stores.catalog.list({.limit = moneyCatalogueCap})) {
        const double quantity = _stores.stock.quantity(product.id);
        if (quantity > 0) {
            atCost += static_cast<double>(_stores.stock.costFor(product.id)) * quantity;
            atPrice += static_cast<double>(product.price) * quantity;
        }
    }
    qint64 payable = 0;
    for (const Supplier &supplier : _stores.suppliers.list()) {
        payable += supplier.active ? supplier.balance : 0;
    }
    return {std::llround(atCost), std::llround(atPrice), _stores.customers.debt().total, payable};
}

std::optional<QString> PanoramaData::soldOut()
{
    for (const Product &product : _stores.catalog.list({.limit = soldOutCatalogueCap})) {
        if (_stores.stock.quantity(product.id) <= 0) {
            return product.description;
        }
    }
    return std::nullopt;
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
