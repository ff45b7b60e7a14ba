#pragma once

#include "domain/product.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// A product whose photo may need fetching.
struct ProductImageTarget
{
    QString id;
    QString code;
    std::optional<QString> imageSha256;
    std::optional<QString> imageUrl;
    bool priced = false;
};

// What the product image store needs of the catalogue.
class ProductPhotoCatalog
{
public:
    virtual ~ProductPhotoCatalog() = default;
    // At most 200 active products: those with a price above zero first, then the most recently
    // updated.
    virtual std::vector<ProductImageTarget> imageTargets() = 0;
    // The active product with that id.
    virtual std::optional<Product> findActiveById(const QString &id) = 0;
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
