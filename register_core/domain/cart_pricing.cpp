/*
 * Prices a cart in integer cents, in stages that each build on the one before. Every line first
 * gets its gross, its promotion and its own discount; kit combos then work on the whole set, the
 * ticket discount is taken on the summed nets and split over the lines, and cash rounding comes
 * last. CartPricing keeps the result and adds up its totals once, when it is built.
 */
#include "domain/cart_pricing.h"

#include "domain/kit_combo_pricing.h"
#include "domain/money.h"
#include "domain/pricing_sources.h"

#include <utility>

CartPricing::CartPricing(std::vector<PricedLine> lines, std::optional<Discount> ticketDiscount,
                         qint64 ticketDiscountAmount, qint64 rounding)
    : _lines(std::move(lines))
    , _ticketDiscount(ticketDiscount)
    , _ticketDiscountAmount(ticketDiscountAmount)
    , _rounding(rounding)
{
    for (const PricedLine &line : _lines) {
        _subtotal += line.gross;
        _promotionsTotal += line.promotionDiscount();
        _lineDiscountsTotal += line.lineDiscount;
    }
}

CartPricing priceCart(const std::vector<SaleLine> &lines, const std::optional<Discount> &ticketDiscount,
                      CashRounding rounding, const PromotionSource &promotions, const KitComboSource &combos)
{
    std::vector<LineBeforeTicket> working;
    working.reserve(lines.size());
    for (const SaleLine &line : lines) {
        LineBeforeTicket priced;
        // Only the address is kept, so the caller's lines must stay in place until they are copied
        // into the PricedLine values below.
        priced.line = &line;
        priced.gross = roundToInt64(static_cast<double>(line.unitPrice) * line.quantity);
        priced.promo = bestPromotion(promotions.promotionsFor(line.product().id), line.unitPrice, line.quantity);
        if (line.discount) {
            // The line's discount works on what the promotion leaves: with a gross of 10000 and a
            // promotion of 2000, the base is 8000.
            const qint64 base = priced.gross - (priced.promo ? priced.promo->discount() : 0);
            priced.lineDiscount = line.discount->amountOn(base);
        }
        working.push_back(std::move(priced));
    }

    // Has to run before the nets are summed, so that its changes to the lines count in the ticket
    // discount.
    applyKitCombos(working, combos.kitCombos());

    std::vector<qint64> nets;
    nets.reserve(working.size());
    qint64 sumNet = 0;
    for (const LineBeforeTicket &line : working) {
        // A line never counts below zero: 1000 less 700 and 400 gives 0, not -100 taken from the
        // other lines.
        const qint64 net = std::max<qint64>(
            0, line.gross - (line.promo ? line.promo->discount() : 0) - line.lineDiscount);
        nets.push_back(net);
        sumNet += net;
    }
    const qint64 ticketAmount = ticketDiscount ? ticketDiscount->amountOn(sumNet) : 0;
    const std::vector<qint64> shares = prorate(ticketAmount, nets);

    std::vector<PricedLine> pricedLines;
    pricedLines.reserve(working.size());
    for (std::size_t index = 0; index < working.size(); ++index) {
        LineBeforeTicket &line = working[index];
        pricedLines.push_back(
            PricedLine{*line.line, line.gross, std::move(line.promo), line.lineDiscount, shares[index]});
    }

    qint64 roundingAmount = 0;
    const qint64 step = cashRoundingStep(rounding);
    const qint64 toRound = sumNet - ticketAmount;
    if (step > 1 && toRound > 0) {
        // Drops the remainder, so the amount is zero or negative: 12345 with a step of 50 gives
        // -45, and 12300 is left to pay.
        roundingAmount = -(toRound % step);
    }
    return CartPricing(std::move(pricedLines), ticketDiscount, ticketAmount, roundingAmount);
}
