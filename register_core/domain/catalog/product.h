#pragma once

#include "domain/sale/tax_rate.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// A catalogue product as the sale sees it. Prices include tax; `price` and `wholesalePrice` are the
// effective ones of this branch, `basePrice`/`baseWholesalePrice` the catalogue's own.
struct Product
{
    QString id;
    QString code;
    QString description;
    qint64 price = 0;
    qint64 cost = 0;
    std::optional<qint64> wholesalePrice;
    double wholesaleMinQuantity = 0;
    QString unit = QStringLiteral("unit");
    std::optional<QString> department;
    double minStock = 0;
    std::optional<qint64> taxRate;
    bool taxExempt = false;
    std::optional<QString> imageSha256;
    std::optional<QString> imageUrl;
    bool requiresId = false;
    std::optional<QString> note;
    std::optional<qint64> basePrice;
    std::optional<qint64> baseWholesalePrice;

    // The wholesale price once the quantity reaches its minimum, else the regular price.
    qint64 unitPriceFor(double quantity) const;
    // Sold by weight or volume ("kg", "liter").
    bool isBulk() const;
    // Exemption wins over the product's own rate; without either the business default applies.
    TaxRate taxRateOr(const TaxRate &defaultRate) const;
    Product copyWith(std::optional<QString> newCode, std::optional<qint64> newCost,
                     std::optional<qint64> newPrice) const;

    bool operator==(const Product &) const = default;
};

// The margin over cost in whole percent; absent when there is no cost to measure against.
std::optional<qint64> marginPercentOf(qint64 cost, qint64 price);
// The price that puts the margin on the cost, to the nearest cent.
qint64 priceFromCost(qint64 cost, qint64 marginPercent);
