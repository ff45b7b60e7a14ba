#pragma once

#include "domain/catalog/promotion.h"

#include <QString>
#include <QtGlobal>

// How an offer is worded on a product card (long) and on a suggestion tile (short).
struct PromoTexts
{
    QString longText;
    QString shortText;

    bool operator==(const PromoTexts &) const = default;
};

PromoTexts productPromoTexts(const Promotion &promotion, qint64 productPrice, const QString &currencyCode);

// A stock figure for a card: whole quantities as integers, others with up to three decimals and no
// trailing zeros (2.5, 0.125; 2.0004 reads 2).
QString stockText(double quantity);
