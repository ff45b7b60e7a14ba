#pragma once

#include "domain/base/json.h"
#include "domain/catalog/product_json.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// A `product.saved` payload read and checked whole, so a malformed event fails before anything
// is written. Optional keys that "keep the stored value" when absent stay optional here.
struct ProductSavedPayload
{
    // The product keys, read as every written product is read; its other fields keep their defaults.
    Product product;
    // Absent keeps the stored minimum.
    std::optional<double> wholesaleMinQuantity;
    bool active = true;
    std::optional<qint64> taxRate;
    bool taxExempt = false;
    bool carriesImageSha256 = false;
    std::optional<QString> imageSha256;
    std::optional<QString> imageUrl;
    std::optional<bool> requiresId;
    bool carriesNote = false;
    std::optional<QString> note;

    // Throws TypeError naming the first key that is missing or of the wrong type.
    static ProductSavedPayload read(const Json &payload);
};
