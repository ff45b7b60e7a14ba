#pragma once

#include "data/catalog/catalog_types.h"
#include "domain/catalog/product.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

class CatalogSqlite;

// What the product image store needs of the catalogue.
class ProductPhotoCatalog
{
public:
    virtual ~ProductPhotoCatalog() = default;
    // At most 200 active products: those with a price above zero first, then the most recently
    // updated.
    virtual std::vector<ImageTarget> imageTargets() = 0;
    // The active product with that id.
    virtual std::optional<Product> findActiveById(const QString &id) = 0;
};

// The register's catalogue in that role.
class CatalogSqlitePhotos final : public ProductPhotoCatalog
{
public:
    explicit CatalogSqlitePhotos(CatalogSqlite &catalog);

    std::vector<ImageTarget> imageTargets() override;
    std::optional<Product> findActiveById(const QString &id) override;

private:
    CatalogSqlite &_catalog;
};

// The product codes whose public catalogue photo was not found during this run of the program;
// they are not asked for again until it restarts. One per process, shared by every store.
class MissingCatalogPhotos final
{
public:
    bool contains(const QString &code) const { return _codes.contains(code); }
    void add(const QString &code) { _codes.insert(code); }

private:
    QSet<QString> _codes;
};
