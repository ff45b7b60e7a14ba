#pragma once

#include <QString>

#include <optional>

// Which products a catalogue list shows.
enum class CatalogFilter {
    all,
    priced,
    unpriced,
    lowStock,
    kits,
    bulk,
    inactive,
};

// One page of the product list: words that must each begin a description word or the code, a
// filter, an exact department and the page size.
struct CatalogListQuery
{
    QString text{};
    CatalogFilter filter = CatalogFilter::all;
    std::optional<QString> department{};
    int limit = 200;
};

// A product whose photo may need fetching or uploading. `conPrecio` follows the catalogue's own
// price, not a branch price.
struct ImageTarget
{
    QString code;
    bool conPrecio = false;
    QString id;
    std::optional<QString> sha256;
    std::optional<QString> url;

    bool operator==(const ImageTarget &) const = default;
};
