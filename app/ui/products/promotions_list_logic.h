#pragma once

#include "domain/catalog/product.h"
#include "domain/catalog/promotion.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

// One promotion as the promotions list shows it, worked out once per build at one "now".
struct PromotionRow
{
    Promotion promotion;
    QString name;
    QString label;
    // "Vigente", "Programada", "Terminada" or "Apagada".
    QString state;
    QString validity;
    // "si" or "manual".
    QString origin;
    bool productIsActive = false;

    // The row's sort key under "Vigencia": the end, or far in the future without one.
    QVariant validitySortKey() const;
    QString searchText() const;
};

QString promotionState(const Promotion &promotion, const QDateTime &now);
// "Sin fin", or "hasta el 5/3".
QString promotionValidity(const Promotion &promotion);

std::vector<PromotionRow>
promotionRows(const std::vector<Promotion> &promotions,
              const std::function<std::optional<Product>(const QString &)> &findProduct,
              const QString &currencyCode, const QDateTime &now);
// "1 promoción", "2 promociones".
QString promotionCountText(int count);
