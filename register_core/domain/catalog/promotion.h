#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>

class QDateTime;

enum class PromotionKind { bundle, fromQuantity };

QString toKey(PromotionKind kind);
// "from_quantity" or "fromQuantity" give `fromQuantity`; anything else, absent included, `bundle`.
PromotionKind promotionKindFromKey(const std::optional<QString> &key);

// Why a promotion cannot be saved; the promotions screen words each reason.
enum class PromotionRule { quantityRequired, bundleNeedsWholeUnits, priceRequired, notCheaper };

enum class PromotionDeletion { no, yes };

// A price rule on one product: `quantity` for `price` (a bundle), or `price` each from `quantity` on.
struct Promotion
{
    QString id;
    QString productId;
    PromotionKind kind = PromotionKind::bundle;
    double quantity = 0;
    qint64 price = 0;
    bool active = true;
    // Last local day on which it applies.
    std::optional<QDate> endsAt;
    // "si" when the sales-intelligence engine made it.
    std::optional<QString> origin;
    // Absent: every branch.
    std::optional<QString> branchId;
    // The daily window [hourFrom, hourTo) applies only when both are present.
    std::optional<int> hourFrom;
    std::optional<int> hourTo;

    // The saving on a line of this unit price and quantity; 0 when it does not apply or would not save.
    qint64 discountFor(qint64 unitPrice, double lineQuantity) const;
    bool activeOn(const QDateTime &localTime) const;
    std::optional<PromotionRule> validate(qint64 regularUnitPrice) const;
    // "3 por $50.00, de 8:00 a 12:00", "Desde 6 a $9.00 c/u".
    QString label() const;
    QString labelWithCode(const QString &currencyCode) const;
    QString toString() const;
    Promotion copyWith(bool newActive) const;

    bool operator==(const Promotion &) const = default;
};

// A promotion as applied to one line: what it saves and, for kit combos, a label of its own.
class AppliedPromotion final
{
public:
    AppliedPromotion(Promotion promotion, qint64 discount, std::optional<QString> ownLabel = std::nullopt);

    const Promotion &promotion() const { return _promotion; }
    qint64 discount() const { return _discount; }
    const std::optional<QString> &ownLabel() const { return _ownLabel; }
    QString label() const { return _ownLabel ? *_ownLabel : _promotion.label(); }

private:
    Promotion _promotion;
    qint64 _discount;
    std::optional<QString> _ownLabel;
};

// The promotion that saves most on the line and its saving; on equal savings the earlier one.
struct PromotionChoice
{
    const Promotion *promotion = nullptr;
    qint64 discount = 0;
};
PromotionChoice choosePromotion(std::span<const Promotion> promotions, qint64 unitPrice, double quantity);

// The promotion that saves most on the line; on equal savings the earlier one. Absent when none saves
// at least a cent.
std::optional<AppliedPromotion> bestPromotion(std::span<const Promotion> promotions, qint64 unitPrice,
                                              double quantity);
