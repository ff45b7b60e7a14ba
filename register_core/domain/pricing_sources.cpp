/*
 * Keeps promotions and kit combos in memory for pricing. Promotions are grouped by product id
 * once, at construction, in the order given, and lookups return views into that storage instead of
 * copies.
 */
#include "domain/pricing_sources.h"

#include <utility>

PromotionSource::~PromotionSource() = default;

KitComboSource::~KitComboSource() = default;

PromotionTable::PromotionTable(const std::vector<Promotion> &promotions)
{
    for (const Promotion &promotion : promotions) {
        _byProduct[promotion.productId].push_back(promotion);
    }
}

std::span<const Promotion> PromotionTable::promotionsFor(const QString &productId) const
{
    // A product without promotions gives an empty span, so callers need no separate test for it.
    const auto found = _byProduct.constFind(productId);
    return found == _byProduct.cend() ? std::span<const Promotion>() : std::span<const Promotion>(*found);
}

KitComboList::KitComboList(std::vector<KitCombo> combos)
    : _combos(std::move(combos))
{
}
