/*
 * Computes sales reports by replaying the register's recorded sales in memory. The voided sale ids
 * and the catalogue are loaded first, then the period's sale events are parsed one by one and
 * added to daily, payment method and product totals. Departments are summed from the finished
 * product totals, and the lists are sorted last. Money stays in whole qint64 amounts, while
 * quantities are real numbers, so each product of the two is rounded line by line.
 */
#include "data/reports/reports_repository.h"

#include "data/database/app_database.h"
#include "data/history/sale_event_indexes.h"
#include "data/reports/sale_product_index.h"
#include "data/sql_values.h"
#include "domain/base/json.h"
#include "domain/base/money.h"
#include "domain/events/sale_recorded.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>

namespace {

const QString noDepartment = QStringLiteral("Sin departamento");

struct ReportLine
{
    QString productId;
    QString description;
    double quantity = 0;
    qint64 unitPrice = 0;
    qint64 unitCost = 0;
    qint64 discount = 0;
};

struct ReportSale
{
    Timestamp at;
    qint64 total = 0;
    std::vector<ReportLine> lines;
    std::vector<MethodAmount> payments;
};

// What a report cannot count a sale without.
const SaleRecordedChecks requiredKeys{
    {"total"}, {"productId", "quantity", "unitPrice"}, {"method", "amount"}};

// Turns one event payload into the few values the report adds up. The check against requiredKeys
// comes first, so an incomplete sale stops the report instead of being counted as zero. A line
// without a description falls back to its product id.
ReportSale reportSaleFrom(Timestamp at, Json payload)
{
    const SaleRecorded recorded = SaleRecorded::checked(std::move(payload), requiredKeys);
    ReportSale sale{at, recorded.total(), {}, {}};
    for (const SaleRecordedLine &line : recorded.lines()) {
        const QString productId = line.productId.value_or(QString());
        sale.lines.push_back({productId, line.description.value_or(productId), line.quantity, line.unitPrice,
                              line.unitCost, line.discount});
    }
    for (const SaleRecordedPayment &payment : recorded.payments()) {
        sale.payments.push_back({payment.method.value_or(QString()), payment.amount});
    }
    return sale;
}

// Times are compared as text, which is why the final Z is trimmed: untrimmed, "10:00:00Z" would
// sort after "10:00:00.500Z", because "." precedes "Z". The start is inclusive and the end
// exclusive, and `sequence` settles the order of sales with equal times.
std::vector<ReportSale> salesBetween(SQLite::Database &db, Timestamp from, Timestamp to,
                                     const QSet<QString> &voided)
{
    SQLite::Statement rows(db, "SELECT id, occurred_at, payload FROM events WHERE type = 'sale.recorded' "
                               "AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z') AND rtrim(occurred_at, 'Z') < "
                               "rtrim(?, 'Z') ORDER BY rtrim(occurred_at, 'Z'), sequence");
    rows.bind(1, utf8(from.toIso()));
    rows.bind(2, utf8(to.toIso()));
    std::vector<ReportSale> sales;
    while (rows.executeStep()) {
        // Skipped before its payload is parsed, so a voided sale with missing values cannot stop
        // the report.
        if (voided.contains(textOf(rows.getColumn(0)))) {
            continue;
        }
        sales.push_back(reportSaleFrom(Timestamp::parseIso(textOf(rows.getColumn(1))),
                                       parseJson(rows.getColumn(2).getString())));
    }
    return sales;
}

QDate localDay(Timestamp at)
{
    return at.toDateTime().toLocalTime().date();
}

// Applies `add` to the item whose key field equals `key`, first appending a blank item if there is
// none. The search is linear, which suits short lists such as methods and departments, and new
// items keep the order in which they were first met.
template <typename Item, typename Amount>
void addTo(std::vector<Item> &items, const QString &key, QString Item::*keyField, Amount &&add)
{
    auto found =
        std::find_if(items.begin(), items.end(), [&](const Item &item) { return item.*keyField == key; });
    if (found == items.end()) {
        Item item{};
        item.*keyField = key;
        items.push_back(item);
        // push_back may reallocate the vector and invalidate `found`, so the iterator is taken
        // again.
        found = items.end() - 1;
    }
    add(*found);
}

} // namespace

// The indexes are ensured before any query because voidedSaleIds names one with INDEXED BY, and
// SQLite rejects such a statement when the index does not exist.
ReportsRepository::ReportsRepository(AppDatabase &database)
    : _db(database.connection())
{
    ensureSaleEventIndexes(_db);
    ensureSaleProductIndex(_db);
}

SalesReport ReportsRepository::report(Timestamp from, Timestamp to, int slowMoverCount)
{
    const QSet<QString> voided = voidedSaleIds();
    const QHash<QString, CatalogProduct> catalog = products();
    SalesReport report;
    report.from = from;
    report.to = to;

    // Each sale finds its local day among the days' starts, so no sale time is converted to the
    // local zone (a zone look-up per sale dominated long periods).
    std::vector<Timestamp> dayStarts;
    // Starts at the local midnight at or before `from`, so even a period that begins at noon has a
    // day for its first sales. A day that starts exactly at `to` is left out.
    for (QDate day = localDay(from);; day = day.addDays(1)) {
        const Timestamp start = Timestamp::fromDateTime(day.startOfDay());
        if (!(start < to)) {
            break;
        }
        dayStarts.push_back(start);
        report.daily.push_back(DailySales{day, 0, 0, 0});
    }

    struct ProductTotals
    {
        QString description;
        double quantity = 0;
        qint64 revenue = 0;
        qint64 profit = 0;
    };
    QHash<QString, ProductTotals> byProduct;
    // QHash has no dependable order, so the order of first sale is kept here; it decides ties in
    // the stable sorts below.
    QStringList productOrder;
    qint64 totalCost = 0;
    for (const ReportSale &sale : salesBetween(_db, from, to, voided)) {
        qint64 cost = 0;
        for (const ReportLine &line : sale.lines) {
            cost += roundToInt64(static_cast<double>(line.unitCost) * line.quantity);
        }
        // upper_bound finds the first day that starts after the sale, and the day before it is the
        // sale's own. With three days and a sale on the second, it points at index 2 and the
        // result is 1; a sale exactly at midnight belongs to the new day. This relies on
        // salesBetween returning nothing earlier than `from`, or the index would wrap below zero.
        const auto dayAfter = std::upper_bound(dayStarts.cbegin(), dayStarts.cend(), sale.at);
        DailySales &daily = report.daily[static_cast<std::size_t>(dayAfter - dayStarts.cbegin() - 1)];
        daily.sales += sale.total;
        daily.tickets += 1;
        // Daily profit starts from the recorded sale total, while product profit starts from line
        // prices less line discounts. The two sums need not agree when a total differs from its
        // lines.
        daily.profit += sale.total - cost;
        for (const MethodAmount &payment : sale.payments) {
            addTo(report.byMethod, payment.method, &MethodAmount::method,
                  [&](MethodAmount &method) { method.amount += payment.amount; });
        }
        for (const ReportLine &line : sale.lines) {
            auto product = byProduct.find(line.productId);
            if (product == byProduct.end()) {
                // The description from the product's first sale line is kept for when the
                // catalogue no longer has it.
                product = byProduct.insert(line.productId, ProductTotals{line.description, 0, 0, 0});
                productOrder.append(line.productId);
            }
            product->quantity += line.quantity;
            // The discount is taken off once per line, not per unit: 2 at 1000 with cost 600 and
            // discount 100 add 1900 to revenue and 700 to profit.
            product->revenue +=
                roundToInt64(static_cast<double>(line.unitPrice) * line.quantity) - line.discount;
            product->profit +=
                roundToInt64(static_cast<double>(line.unitPrice - line.unitCost) * line.quantity)
                - line.discount;
        }
        report.total += sale.total;
        totalCost += cost;
        report.tickets += 1;
    }

    // A department's figures are the sums of its products', gathered once per product.
    for (const QString &productId : productOrder) {
        const ProductTotals &totals = byProduct[productId];
        const auto known = catalog.constFind(productId);
        const bool inCatalog = known != catalog.cend();
        // A product missing from the catalogue still counts: it shows its id as code, the recorded
        // description and the unit "unit", and falls under noDepartment.
        report.products.push_back({inCatalog ? known->code : productId,
                                   inCatalog ? known->description : totals.description,
                                   inCatalog ? known->unit : QStringLiteral("unit"), totals.quantity,
                                   totals.revenue, totals.profit});
        addTo(report.byDepartment, inCatalog && known->department ? *known->department : noDepartment,
              &DepartmentAmount::department, [&](DepartmentAmount &entry) {
                  entry.revenue += totals.revenue;
                  entry.profit += totals.profit;
              });
    }
    // Largest quantity first, then highest revenue; a full tie keeps the order of first sale.
    std::stable_sort(report.products.begin(), report.products.end(),
                     [](const ProductSales &a, const ProductSales &b) {
                         return a.quantity != b.quantity ? a.quantity > b.quantity : a.revenue > b.revenue;
                     });
    std::stable_sort(report.byMethod.begin(), report.byMethod.end(),
                     [](const MethodAmount &a, const MethodAmount &b) { return a.amount > b.amount; });
    std::stable_sort(
        report.byDepartment.begin(), report.byDepartment.end(),
        [](const DepartmentAmount &a, const DepartmentAmount &b) { return a.revenue > b.revenue; });
    report.slowMovers = slowMovers(from, to, slowMoverCount);
    report.profit = report.total - totalCost;
    return report;
}

ReportComparison ReportsRepository::compare(Timestamp from, Timestamp to)
{
    // The length is elapsed time, not calendar months: the period before 1 March to 1 April covers
    // the 31 days before March, not just February.
    const qint64 length = to.micros() - from.micros();
    return {report(from, to, 10), report(from.plusMicros(-length), from, 10)};
}

// Reads voids from the whole log and not only from the period, so a sale voided after the period
// ended is left out as well.
QSet<QString> ReportsRepository::voidedSaleIds()
{
    std::string sql = "SELECT ";
    sql += saleReferenceSql;
    sql += " FROM events INDEXED BY idx_events_voided_sale WHERE type = 'sale.voided'";
    SQLite::Statement rows(_db, sql);
    QSet<QString> voided;
    while (rows.executeStep()) {
        // A void whose sale reference is not text adds an empty id instead of failing.
        voided.insert(rows.getColumn(0).isText() ? textOf(rows.getColumn(0)) : QString());
    }
    return voided;
}

QHash<QString, ReportsRepository::CatalogProduct> ReportsRepository::products()
{
    SQLite::Statement rows(_db, "SELECT id, code, description, unit, department FROM products");
    QHash<QString, CatalogProduct> catalog;
    while (rows.executeStep()) {
        std::optional<QString> department = optionalText(rows.getColumn(4));
        // A blank department is treated as none, so its products share the noDepartment entry
        // instead of forming an unnamed one.
        if (department && department->trimmed().isEmpty()) {
            department.reset();
        }
        catalog.insert(textOf(rows.getColumn(0)), {textOf(rows.getColumn(1)), textOf(rows.getColumn(2)),
                                                   textOf(rows.getColumn(3)), department});
    }
    return catalog;
}
