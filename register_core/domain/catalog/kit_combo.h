#pragma once

#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

// Selling every component of a kit together costs `price` instead of the sum of their prices.
struct KitCombo
{
    QString name;
    // Product id and quantity, in the kit's order.
    std::vector<std::pair<QString, double>> components;
    qint64 price = 0;

    bool operator==(const KitCombo &) const = default;
};
