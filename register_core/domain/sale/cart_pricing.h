#pragma once

#include "domain/base/json.h"
#include "domain/cash/cash_rounding.h"
#include "domain/catalog/promotion.h"
#include "domain/sale/discount.h"
#include "domain/sale/sale_line.h"

#include <optional>
#include <span>
#include <vector>

class KitComboSource;
class PromotionSource;

// One line as priced: its gross, the promotion (or kit combo) applied, the manual discount actually
// taken and its part of the ticket discount.
struct PricedLine
{
    SaleLine line;
    qint64 gross = 0;
    std::optional<AppliedPromotion> promo;
    qint64 lineDiscount = 0;
    qint64 ticketDiscountShare = 0;

    qint64 promotionDiscount() const { return promo ? promo->discount() : 0; }
    qint64 discount() const { return promotionDiscount() + lineDiscount + ticketDiscountShare; }
    // What the sale screen shows on the line: the ticket share is not taken off here.
    qint64 shownAmount() const { return gross - promotionDiscount() - lineDiscount; }
    // What the line finally costs the customer; the amount its tax is extracted from.
    qint64 amount() const { return gross - discount(); }
};

// The price of the whole cart, computed afresh from its lines each time.
class CartPricing final
{
public:
    CartPricing(std::vector<PricedLine> lines, std::optional<Discount> ticketDiscount,
                qint64 ticketDiscountAmount, qint64 rounding);

    const std::vector<PricedLine> &lines() const { return _lines; }
    const std::optional<Discount> &ticketDiscount() const { return _ticketDiscount; }
    qint64 ticketDiscountAmount() const { return _ticketDiscountAmount; }
    // Cash rounding: 0 or negative, always in the customer's favour.
    qint64 rounding() const { return _rounding; }

    qint64 subtotal() const { return _subtotal; }
    qint64 promotionsTotal() const { return _promotionsTotal; }
    qint64 lineDiscountsTotal() const { return _lineDiscountsTotal; }
    qint64 discountTotal() const { return _promotionsTotal + _lineDiscountsTotal + _ticketDiscountAmount; }
    qint64 net() const { return _subtotal - discountTotal(); }
    qint64 total() const { return net() + _rounding; }

private:
    std::vector<PricedLine> _lines;
    std::optional<Discount> _ticketDiscount;
    qint64 _ticketDiscountAmount;
    qint64 _rounding;
    qint64 _subtotal = 0;
    qint64 _promotionsTotal = 0;
    qint64 _lineDiscountsTotal = 0;
};

// Best promotion per line, manual discounts, kit combos, the ticket discount spread over the lines
// and the cash rounding. Never fails and never touches storage: the sources answer from memory.
CartPricing priceCart(const std::vector<SaleLine> &lines, const std::optional<Discount> &ticketDiscount,
                      CashRounding rounding, const PromotionSource &promotions, const KitComboSource &combos);
