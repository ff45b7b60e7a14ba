#pragma once

#include "data/catalog/catalog_types.h"
#include "data/departments/product_saver.h"
#include "data/events/events_types.h"
#include "data/steps/step_runner.h"
#include "domain/base/json.h"
#include "domain/catalog/product.h"
#include "domain/sale/tax_rate.h"

#include <QString>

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
// description), read with only what planning needs (`CatalogSqlite::listForChange`). Errors of
// the catalogue reach the caller.
std::vector<Product> selectForBulk(const CatalogSqlite &catalog, const BulkFilter &filter);

// One item per product, in the same order; bad values never throw, they skip with a reason.
std::vector<BulkPlanItem> planBulkChange(const std::vector<Product> &products, const BulkChange &change);

// Where applying writes: the products of one batch commit together, each through the saver (which
// is one unit of its own, so a failing product leaves nothing of itself).
struct BulkWrites
{
    EventUnit batch;
    ProductSaver save;
    // The product as it is stored now, whole, or none when it left the catalogue. Without it the
    // planned product itself is saved.
    std::function<std::optional<Product>(const QString &id)> current{};
};
// Over the register's catalogue: batches are units of `log` and wake the catalogue's listeners once;
// each product is read whole before its save and only the fields the plan changed are put on it.
BulkWrites bulkChangeWrites(EventLog &log, CatalogSqlite &catalog, ProductSaver save);

struct BulkApplyResult
{
    int saved = 0;
    // Products that left the catalogue (or were deactivated) since the preview: not saved.
    int passedOver = 0;
    // Why saving stopped, in the owner's words; empty when every changing product was saved.
    QString error{};

    bool failed() const { return !error.isEmpty(); }
};

// Saving the changing products in plan order, as the steps of a job of the register's runner (one
// step per changing product), so the saving outlives the screen that asked for it. The first
// failing save ends the job: the products before it stay saved, it and the ones after are not. A
// product that left the catalogue since the preview is passed over.
StepWork bulkChangeWork(std::vector<BulkPlanItem> plan, BulkWrites writes);

// Starts saving the plan's changing products as a job of `steps`, as `bulkChangeWork` describes.
QPointer<StepJob> applyBulkChange(StepRunner &steps, std::vector<BulkPlanItem> plan, BulkWrites writes);

// How an ended job of `bulkChangeWork` went: how many were saved and why it stopped.
BulkApplyResult bulkApplyResultOf(const StepJob &job);
