#pragma once

#include "data/catalog/catalog_types.h"
#include "data/catalog_import/import_apply.h"
#include "data/departments/product_saver.h"
#include "data/events/events_types.h"
#include "domain/base/json.h"
#include "domain/catalog/product.h"
#include "domain/sale/tax_rate.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

class CatalogSqlite;
class EventLog;

// Which products a bulk change reaches.
struct BulkFilter
{
    // Words that must each begin a description word or the code; empty selects every product.
    QString text{};
    // None: any department. Empty: only products without one. Otherwise that department, by its
    // folded name.
    std::optional<QString> department{};
    CatalogFilter filter = CatalogFilter::all;
};

// One price for every product.
struct SetPrice
{
    qint64 price = 0;
};

// The price moved by a percent (8 raises, -5 lowers), then rounded to a multiple of `roundTo` cents.
struct ChangePriceByPercent
{
    double percent = 0;
    qint64 roundTo = 1;
};

// The price put at a whole margin over the cost, then rounded to a multiple of `roundTo` cents.
struct SetMargin
{
    qint64 marginPercent = 0;
    qint64 roundTo = 1;
};

// The product's own tax rate, or its exemption.
struct SetTax
{
    TaxRate rate;
};

// The product's department; none or an empty name takes it out of any department.
struct SetDepartment
{
    std::optional<QString> department{};
};

using BulkChange = std::variant<SetPrice, ChangePriceByPercent, SetMargin, SetTax, SetDepartment>;

// One selected product and what the change does to it.
struct BulkPlanItem
{
    Product before;
    // The product to save; `before` itself when the change leaves it as it is.
    Product after;
    // Why the product stays as it is; none when it changes.
    std::optional<QString> skipReason{};
    // Extra payload entries for the product saver; none from the planner.
    std::optional<Json> extra{};

    bool changes() const { return !skipReason.has_value(); }
};

// The active products the filter names, in the catalogue's order (priced first, then by
// description). Errors of the catalogue reach the caller.
std::vector<Product> selectForBulk(const CatalogSqlite &catalog, const BulkFilter &filter);

// One item per product, in the same order; bad values never throw, they skip with a reason.
std::vector<BulkPlanItem> planBulkChange(const std::vector<Product> &products, const BulkChange &change);

// Where applying writes: the products of one batch commit together, each through the saver (which
// is one unit of its own, so a failing product leaves nothing of itself).
struct BulkWrites
{
    EventUnit batch;
    ProductSaver save;
};
// Over the register's catalogue: batches are units of `log` and wake the catalogue's listeners once.
BulkWrites bulkChangeWrites(EventLog &log, CatalogSqlite &catalog, ProductSaver save);

struct BulkApplyResult
{
    int saved = 0;
    // Why saving stopped, in the owner's words; empty when every changing product was saved.
    QString error{};

    bool failed() const { return !error.isEmpty(); }
};

// Saves the changing products one after another, in plan order, reporting (done, total) after each.
// The first failing save ends it: the products before it stay saved, it and the ones after are not
// saved, and the result says how many were saved and why it stopped. Work already committed stays
// when the caller stops waiting.
QCoro::Task<BulkApplyResult> applyBulkChange(std::vector<BulkPlanItem> plan, BulkWrites writes,
                                             std::function<void(int done, int total)> onProgress,
                                             ImportPacing pacing = {});
