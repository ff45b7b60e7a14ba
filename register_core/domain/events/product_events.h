#pragma once

#include "domain/base/json.h"
#include "domain/catalog/product.h"

#include <QString>
#include <QtGlobal>

#include <optional>

struct ProductDraft;

// The "product.saved" payload: what a product screen stated, keys left out are not stated.
Json productSavedPayload(const ProductDraft &draft);

// A "product.saved" payload read and checked whole, so a malformed event fails before anything
// is written. Optional keys that "keep the stored value" when absent stay optional here.
struct ProductSaved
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
    static ProductSaved fromJson(const Json &payload);
};

// The "product.branch_price" payload: a branch's own prices for a product. No price (written as
// null) means the branch sells at the catalogue's prices again; no wholesale price means the
// branch sells without one.
struct ProductBranchPrice
{
    QString productId;
    std::optional<qint64> price;
    std::optional<qint64> wholesalePrice;

    Json toJson() const;
    // The product is required (TypeError naming it); prices are truncated to whole cents.
    static ProductBranchPrice fromJson(const Json &payload);
};
