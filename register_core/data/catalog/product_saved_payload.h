#pragma once

#include "domain/json.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// A `product.saved` payload read and checked whole, so a malformed event fails before anything
// is written. Optional keys that "keep the stored value" when absent stay optional here.
struct ProductSavedPayload
{
    QString productId;
    QString code;
    QString description;
    qint64 price = 0;
    qint64 cost = 0;
    std::optional<qint64> wholesalePrice;
    std::optional<double> wholesaleMinQuantity;
    QString unit;
    std::optional<QString> department;
    double minStock = 0;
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
