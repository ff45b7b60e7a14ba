#pragma once

#include "data/catalog_import/import_validation.h"
#include "domain/catalog/product.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// One product the import saves.
struct ImportPlanItem
{
    ImportRow row;
    Product product;
    // No active product had the code.
    bool isNew = true;
    // The stored product the save replaces: the active one it updates, or the inactive one whose
    // code it takes back (same id, so its history and stock stay with it).
    std::optional<Product> existing;

    bool reactivates() const { return isNew && existing.has_value(); }
};

struct ImportPlan
{
    std::vector<ImportPlanItem> items;
    // Rows whose code an active product has while updating is off.
    std::vector<ImportRow> skipped;

    int created() const;
    int updated() const;
};

// The catalogue's product holding a code, active or not.
struct CatalogEntry
{
    Product product;
    bool active = true;
};
using ImportLookup = std::function<std::optional<CatalogEntry>(const QString &code)>;

// Decides per valid row: a new product (or the inactive one reactivated), an update of the active
// product with its code when `updateExisting` is on, or nothing. `newId` names new products.
ImportPlan planImport(const std::vector<ImportRow> &rows, const ImportLookup &lookup, bool updateExisting,
                      const std::function<QString()> &newId);
