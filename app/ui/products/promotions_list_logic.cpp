/*
 * Turns stored promotions into display rows, free of any widget code. promotionRows resolves each
 * product and fills in state, validity and origin through the helpers here, using the one `now` it
 * is given, so all rows of a build agree on the time. The state and origin strings also serve as
 * filter keys in the list, so changing one affects more than the visible text.
 */
#include "ui/products/promotions_list_logic.h"

QVariant PromotionRow::validitySortKey() const
{
    // The far date is a QDate like a real end, so both kinds compare directly and open-ended
    // promotions sort last in ascending order.
    return promotion.endsAt ? *promotion.endsAt : QDate(9999, 12, 31);
}

QString PromotionRow::searchText() const
{
    return name + QLatin1Char(' ') + promotion.label();
}

QString promotionState(const Promotion &promotion, const QDateTime &now)
{
    // The order of the checks matters: a switched-off promotion is "Apagada" even if its dates
    // have passed.
    if (!promotion.active) {
        return QStringLiteral("Apagada");
    }
    if (promotion.activeOn(now)) {
        return QStringLiteral("Vigente");
    }
    // The end day itself does not count as past: with an end on 5 March, this test first holds on
    // 6 March. What matches none of the checks is "Programada".
    if (promotion.endsAt && *promotion.endsAt < now.date()) {
        return QStringLiteral("Terminada");
    }
    return QStringLiteral("Programada");
}

QString promotionValidity(const Promotion &promotion)
{
    if (!promotion.endsAt) {
        return QStringLiteral("Sin fin");
    }
    return QStringLiteral("hasta el %1/%2").arg(promotion.endsAt->day()).arg(promotion.endsAt->month());
}

std::vector<PromotionRow>
promotionRows(const std::vector<Promotion> &promotions,
              const std::function<std::optional<Product>(const QString &)> &findProduct,
              const QString &currencyCode, const QDateTime &now)
{
    std::vector<PromotionRow> rows;
    rows.reserve(promotions.size());
    for (const Promotion &promotion : promotions) {
        // A promotion whose product is not found still gets a row, with a substitute name and
        // `productIsActive` false, so rows keep the count and order of the input.
        const std::optional<Product> product = findProduct(promotion.productId);
        // The values are positional and several neighbours are QStrings, so swapping two would
        // still compile; keep them in the field order of PromotionRow.
        rows.push_back({promotion, product ? product->description : QStringLiteral("Producto dado de baja"),
                        promotion.labelWithCode(currencyCode), promotionState(promotion, now),
                        promotionValidity(promotion),
                        promotion.origin.value_or(QString()) == QLatin1String("si")
                            ? QStringLiteral("si")
                            : QStringLiteral("manual"),
                        product.has_value()});
    }
    return rows;
}

QString promotionCountText(int count)
{
    return QString::number(count)
           + (count == 1 ? QStringLiteral(" promoción") : QStringLiteral(" promociones"));
}
