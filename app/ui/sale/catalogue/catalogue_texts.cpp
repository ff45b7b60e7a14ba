/*
 * Words a promotion for a product card and a suggestion tile, and prints stock figures.
 * productPromoTexts prepares the shared pieces (hours, money, quantity) first and then picks one
 * of three wordings: a percentage off, a bundle, or a price from a quantity on. No state is kept
 * between calls.
 */
#include "ui/sale/catalogue/catalogue_texts.h"

#include <cmath>

namespace {

QString hoursText(const Promotion &promotion)
{
    // An offer with only one of the two hours shows no hours at all.
    if (!promotion.hourFrom || !promotion.hourTo) {
        return {};
    }
    return QStringLiteral(" · de %1:00 a %2:00").arg(*promotion.hourFrom).arg(*promotion.hourTo);
}

QString promotionQuantityText(double quantity)
{
    if (quantity == std::floor(quantity)) {
        return QString::number(static_cast<qint64>(quantity));
    }
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
    return QString::number(quantity, 'g', 15);
}

QString moneyText(qint64 cents, const QString &currencyCode)
{
    return QStringLiteral("$") + QString::number(static_cast<double>(cents) / 100.0, 'f', 2)
           + QLatin1Char(' ') + currencyCode;
}

} // namespace

PromoTexts productPromoTexts(const Promotion &promotion, qint64 productPrice, const QString &currencyCode)
{
    const QString hours = hoursText(promotion);
    const QString money = moneyText(promotion.price, currencyCode);
    const QString quantity = promotionQuantityText(promotion.quantity);
    // The percentage needs an offer that holds from the first unit and a real saving; productPrice
    // > 0 also protects the division below.
    if (promotion.kind == PromotionKind::fromQuantity && promotion.quantity <= 1 && productPrice > 0
        && promotion.price < productPrice) {
        // Whole cents over whole cents: the percentage is exact before rounding halves up.
        const qint64 saving = (productPrice - promotion.price) * 100;
        // Adding half the divisor rounds in integers: 200 down to 175 gives (5000 + 200) / 400 =
        // 13 for 12.5 %.
        const qint64 percent = (2 * saving + productPrice) / (2 * productPrice);
        const QString figure = QString::number(percent);
        return {figure + QStringLiteral(" % OFF · ") + money + hours, figure + QStringLiteral(" % OFF")};
    }
    if (promotion.kind == PromotionKind::bundle) {
        return {QStringLiteral("Lleva ") + quantity + QStringLiteral(" por ") + money + hours,
                quantity + QStringLiteral(" × ") + money};
    }
    return {QStringLiteral("Desde ") + quantity + QStringLiteral(" a ") + money + QStringLiteral(" c/u")
                + hours,
            QStringLiteral("Desde ") + quantity + QStringLiteral(" a ") + money};
}

QString stockText(double quantity)
{
    if (quantity == std::floor(quantity)) {
        return QString::number(static_cast<qint64>(quantity));
    }
    QString text = QString::number(quantity, 'f', 3);
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    // A tiny negative such as -0.0004 prints as "-0.000" and is trimmed to "-0".
    if (text == QLatin1String("-0")) {
        return QStringLiteral("0");
    }
    return text;
}
