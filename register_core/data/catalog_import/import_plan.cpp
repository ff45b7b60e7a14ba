#include "data/catalog_import/import_plan.h"

#include <algorithm>

namespace {

// The product a row makes: the row's fields over what the catalogue already holds, so that an
// update keeps what the file does not say.
Product productFor(const ImportRow &row, const std::optional<Product> &existing, bool isNew,
                   const QString &id)
{
    Product product;
    product.id = id;
    product.code = row.code;
    product.description = row.description;
    product.price = row.price;
    product.cost = (isNew || row.costGiven || !existing) ? row.cost : existing->cost;
    product.wholesalePrice = row.wholesalePrice ? row.wholesalePrice
                             : existing         ? existing->wholesalePrice
                                                : std::nullopt;
    product.wholesaleMinQuantity = existing ? existing->wholesaleMinQuantity : 0;
    product.unit = row.unit ? *row.unit : existing ? existing->unit : QStringLiteral("unit");
    product.department = row.department ? row.department : existing ? existing->department : std::nullopt;
    product.minStock = (isNew || row.minStockGiven || !existing) ? row.minStock : existing->minStock;
    if (existing) {
        product.taxRate = existing->taxRate;
        product.taxExempt = existing->taxExempt;
    }
    return product;
}

} // namespace

int ImportPlan::created() const
{
    return static_cast<int>(
        std::ranges::count_if(items, [](const ImportPlanItem &item) { return item.isNew; }));
}

int ImportPlan::updated() const
{
    return static_cast<int>(items.size()) - created();
}

ImportPlan planImport(const std::vector<ImportRow> &rows, const ImportLookup &lookup, bool updateExisting,
                      const std::function<QString()> &newId)
{
    ImportPlan plan;
    for (const ImportRow &row : rows) {
        const std::optional<CatalogEntry> stored = lookup(row.code);
        if (stored && stored->active) {
            if (!updateExisting) {
                plan.skipped.push_back(row);
                continue;
            }
            plan.items.push_back(
                {row, productFor(row, stored->product, false, stored->product.id), false, stored->product});
            continue;
        }
        if (stored) {
            // The code's inactive product comes back under its own id, as if new: a fresh id would
            // make the catalogue drop the old row, and its history and stock with it.
            plan.items.push_back(
                {row, productFor(row, std::nullopt, true, stored->product.id), true, stored->product});
            continue;
        }
        plan.items.push_back({row, productFor(row, std::nullopt, true, newId()), true, std::nullopt});
    }
    return plan;
}
