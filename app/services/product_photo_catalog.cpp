/*
 * Passes the image store's catalogue questions on to the SQLite catalogue, which must outlive this
 * adapter.
 */
#include "product_photo_catalog.h"

#include "data/catalog/catalog_sqlite.h"

CatalogSqlitePhotos::CatalogSqlitePhotos(CatalogSqlite &catalog)
    : _catalog(catalog)
{
}

std::vector<ImageTarget> CatalogSqlitePhotos::imageTargets()
{
    return _catalog.imageTargets();
}

std::optional<Product> CatalogSqlitePhotos::findActiveById(const QString &id)
{
    return _catalog.findById(id);
}
