#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CatalogSqlite;

// What the session needs of the register's product photos, which the application keeps.
class ProductPhotos
{
public:
    virtual ~ProductPhotos() = default;

    // Sends the photos not yet on the server; the count sent.
    virtual QCoro::Task<int> uploadPending() = 0;
};

// Builds the register's photo store over its catalogue and the stored token (none without one);
// the server addresses and the data folder it needs are the application's.
using ProductPhotosFactory =
    std::function<std::unique_ptr<ProductPhotos>(CatalogSqlite &catalog, std::optional<QString> token)>;
