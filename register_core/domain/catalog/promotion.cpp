/*
 * Computes what a promotion saves on a line, checks whether it may be saved or applies at a given
 * time, and words its label. discountFor() looks at the active flag but not at the end date or
 * hours, and choosePromotion() relies on it alone, so callers filter with activeOn() first.
 * bestPromotion() wraps that choice in an AppliedPromotion holding its own copy.
 */
#include "domain/catalog/promotion.h"

#include "domain/base/errors.h"
#include "domain/base/money.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Quantities are doubles, so a sum meant to reach a threshold can land a hair below it; this slack
// still counts it as reached.
constexpr double tolerance = 1e-9;

qint64 roundedProduct(double a, double b)
{
    return roundToInt64(a * b);
}

QString quantityText(double quantity)
{
    if (quantity == std::floor(quantity)) {
        return QString::number(quantity, 'f', 0);
    }
    QString text = QString::number(quantity, 'f', 3);
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    // Reached by a fraction too small for three decimals: 2.0001 prints as "2.000", loses its
    // zeros and would end as "2.".
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}

} // namespace

QString toKey(PromotionKind kind)
{
    return kind == PromotionKind::fromQuantity ? QStringLiteral("from_quantity") : QStringLiteral("bundle");
}

PromotionKind promotionKindFromKey(const std::optional<QString> &key)
{
    if (key && (*key == QLatin1String("from_quantity") || *key == QLatin1String("fromQuantity"))) {
        return PromotionKind::fromQuantity;
    }
    return PromotionKind::bundle;
}

qint64 Promotion::discountFor(qint64 unitPrice, double lineQuantity) const
{
    // The negated comparisons also turn away NaN quantities, which would otherwise reach the
    // division and the rounding.
    if (!active || !(quantity > 0) || price <= 0 || !(lineQuantity > 0)) {
        return 0;
    }
    const qint64 regular = roundedProduct(static_cast<double>(unitPrice), lineQuantity);
    qint64 promoted = 0;
    if (kind == PromotionKind::fromQuantity) {
        if (lineQuantity + tolerance < quantity) {
            return 0;
        }
        promoted = roundedProduct(static_cast<double>(price), lineQuantity);
    } else {
        // For a bundle of 3 at 5000 and 7 pieces at 2000, there are 2 sets and 1 piece left: 10000
        // + 2000 against a regular 14000 saves 2000.
        const double sets = std::floor((lineQuantity + tolerance) / quantity);
        if (sets < 1) {
            return 0;
        }
        double rest = lineQuantity - sets * quantity;
        // The slack above can complete a set that is slightly under, leaving a tiny negative rest;
        // it is set to 0 so that it charges nothing and credits nothing.
        if (rest < tolerance) {
            rest = 0;
        }
        promoted = roundedProduct(static_cast<double>(unitPrice), rest) + price * static_cast<qint64>(sets);
    }
    const qint64 saving = regular - promoted;
    // A promotion dearer than the regular price gives 0 rather than a negative discount, so it
    // cannot raise the line's total.
    return saving < 1 ? 0 : saving;
}

bool Promotion::activeOn(const QDateTime &localTime) const
{
    if (!active) {
        return false;
    }
    // Compares dates only, so the promotion still applies through the whole of its last day.
    if (endsAt && localTime.date() > *endsAt) {
        return false;
    }
    if (hourFrom && hourTo) {
        const int hour = localTime.time().hour();
        // The end hour is excluded: a window from 8 to 12 matches from 8:00 until 11:59.
        if (hour < *hourFrom || hour >= *hourTo) {
            return false;
        }
    }
    return true;
}

std::optional<PromotionRule> Promotion::validate(qint64 regularUnitPrice) const
{
    if (!(quantity > 0)) {
        return PromotionRule::quantityRequired;
    }
    // Sets are sold whole, so a bundle of 1 or of 2.5 is refused; fromQuantity accepts fractions
    // such as 2.5 kg.
    if (kind == PromotionKind::bundle && (quantity < 2 || quantity != std::floor(quantity))) {
        return PromotionRule::bundleNeedsWholeUnits;
    }
    if (price < 1) {
        return PromotionRule::priceRequired;
    }
    // A bundle's price covers the whole set, so it is compared with the regular price of that many
    // units: 3 at 2000 must cost less than 6000. The other kind is priced per unit and compared
    // directly.
    const qint64 regular = kind == PromotionKind::bundle
                               ? roundedProduct(static_cast<double>(regularUnitPrice), quantity)
                               : regularUnitPrice;
    if (price >= regular) {
        return PromotionRule::notCheaper;
    }
    return std::nullopt;
}

QString Promotion::label() const
{
    return labelWithCode(QString());
}

QString Promotion::labelWithCode(const QString &currencyCode) const
{
    const QString priceText =
        currencyCode.isEmpty() ? formatCents(price) : formatCents(price) + QLatin1Char(' ') + currencyCode;
    QString text = kind == PromotionKind::fromQuantity
                       ? QStringLiteral("Desde %1 a %2 c/u").arg(quantityText(quantity), priceText)
                       : QStringLiteral("%1 por %2").arg(quantityText(quantity), priceText);
    if (hourFrom && hourTo) {
        text += QStringLiteral(", de %1:00 a %2:00").arg(*hourFrom).arg(*hourTo);
    }
    return text;
}

QString Promotion::toString() const
{
    return QStringLiteral("Promotion(%1, %2)").arg(id, label());
}

Promotion Promotion::copyWith(bool newActive) const
{
    Promotion copy = *this;
    copy.active = newActive;
    return copy;
}

AppliedPromotion::AppliedPromotion(Promotion promotion, qint64 discount, std::optional<QString> ownLabel)
    : _promotion(std::move(promotion))
    , _discount(discount)
    , _ownLabel(std::move(ownLabel))
{
}

PromotionChoice choosePromotion(std::span<const Promotion> promotions, qint64 unitPrice, double quantity)
{
    PromotionChoice best;
    for (const Promotion &promotion : promotions) {
        const qint64 saving = promotion.discountFor(unitPrice, quantity);
        // The strict comparison keeps the earlier promotion on a tie, and since the best starts at
        // 0, the pointer stays null when nothing saves.
        if (saving > best.discount) {
            // Points into the caller's span, so the choice is valid only as long as those
            // promotions stay in place.
            best = {&promotion, saving};
        }
    }
    return best;
}

std::optional<AppliedPromotion> bestPromotion(std::span<const Promotion> promotions, qint64 unitPrice,
                                              double quantity)
{
    const PromotionChoice best = choosePromotion(promotions, unitPrice, quantity);
    if (best.promotion == nullptr || best.discount < 1) {
        return std::nullopt;
    }
    return AppliedPromotion(*best.promotion, best.discount);
}
