/*
 * Holds promotions and combos in memory for pricing. Promotions are grouped through an index whose
 * number for a product is also the position of its list.
 */
#include "domain/sale/pricing_sources.h"

#include <utility>

PromotionSource::~PromotionSource() = default;

KitComboSource::~KitComboSource() = default;

PromotionTable::PromotionTable(const std::vector<Promotion> &promotions)
{
    for (const Promotion &promotion : promotions) {
        std::size_t number = _products.find(promotion.productId);
        if (number == IdentifierIndex::notFound) {
            // The list is stored before its key is added, because the key is a view and must refer
            // to the table's own copy, not the caller's.
            _byProduct.emplace_back().push_back(promotion);
            _products.add(_byProduct.back().front().productId);
        } else {
            _byProduct[number].push_back(promotion);
        }
    }
}

std::span<const Promotion> PromotionTable::promotionsFor(const QString &productId) const
{
    const std::size_t number = _products.find(productId);
    return number == IdentifierIndex::notFound ? std::span<const Promotion>()
                                               : std::span<const Promotion>(_byProduct[number]);
}

KitComboList::KitComboList(std::vector<KitCombo> combos)
    : _combos(std::move(combos))
{
}
