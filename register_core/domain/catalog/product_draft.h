#pragma once

#include "domain/base/json.h"
#include "domain/catalog/product.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// What a product screen hands over to create or change a product. Money in cents. The absent
// optionals below mean "not stated": the catalogue keeps what it holds.
struct ProductDraft
{
    QString id;
    QString code;
    QString description;
    qint64 price = 0;
    qint64 cost = 0;
    std::optional<qint64> wholesalePrice;
    // 0 when there is no wholesale price.
    double wholesaleMinQuantity = 0;
    QString unit = QStringLiteral("unit");
    std::optional<QString> department;
    double minStock = 0;
    // None is the store's default rate.
    std::optional<qint64> taxRate;
    bool taxExempt = false;
    // The photo as this change sets it: "" removes it; none leaves it as it is.
    std::optional<QString> imageSha256;
    std::optional<bool> requiresId;
    std::optional<QString> note;
    bool active = true;
    // After saving, the caller opens stock receiving for the new product.
    bool continueToStock = false;

    // The product to show or sell at once, before it is read back from the catalogue.
    Product toProduct() const;

    bool operator==(const ProductDraft &) const = default;
};

// The draft that saves the product as it stands in the catalogue: its catalogue prices, not a
// branch price, so that saving it changes no price.
ProductDraft draftOf(const Product &product);
