#pragma once

#include "domain/base/identifier_index.h"
#include "domain/catalog/kit_combo.h"
#include "domain/catalog/promotion.h"

#include <QString>

#include <span>
#include <vector>

// Where the cart finds the promotions in force for a product. Pricing runs on every screen rebuild,
// so a source answers from memory, never from the database. The span stays valid until the next
// call on the source or until the source changes.
class PromotionSource
{
public:
    virtual ~PromotionSource();
    virtual std::span<const Promotion> promotionsFor(const QString &productId) const = 0;
};

// Where the cart finds the kit combos it may apply, in the kit list's order; answered from memory.
class KitComboSource
{
public:
    virtual ~KitComboSource();
    virtual std::span<const KitCombo> kitCombos() const = 0;
};

// A fixed set of promotions grouped by product, in the order given.
class PromotionTable final : public PromotionSource
{
public:
    PromotionTable() = default;
    explicit PromotionTable(const std::vector<Promotion> &promotions);

    std::span<const Promotion> promotionsFor(const QString &productId) const override;

private:
    // One list per product; the index keys are views into the lists' own product ids.
    std::vector<std::vector<Promotion>> _byProduct;
    IdentifierIndex _products;
};

// A fixed list of combos.
class KitComboList final : public KitComboSource
{
public:
    KitComboList() = default;
    explicit KitComboList(std::vector<KitCombo> combos);

    std::span<const KitCombo> kitCombos() const override { return _combos; }

private:
    std::vector<KitCombo> _combos;
};
