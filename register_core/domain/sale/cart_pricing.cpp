/*
 * Prices a cart in one pass of ordered steps: gross and best promotion per line, manual line
 * discount, kit combos, ticket discount, then cash rounding. Working lines point at the caller's
 * lines and at promotions kept locally, and are turned into priced lines at the end. The resulting
 * CartPricing adds up its totals once, when it is built.
 */
#include "domain/sale/cart_pricing.h"

#include "domain/base/money.h"
#include "domain/sale/kit_combo_pricing.h"
#include "domain/sale/pricing_sources.h"

#include <utility>

CartPricing::CartPricing(std::vector<PricedLine> lines, std::optional<Discount> ticketDiscount,
                         qint64 ticketDiscountAmount, qint64 rounding)
    : _lines(std::move(lines))
    , _ticketDiscount(ticketDiscount)
    , _ticketDiscountAmount(ticketDiscountAmount)
    , _rounding(rounding)
{
    // Reads the member, since the parameter of the same content has already been moved from.
    for (const PricedLine &line : _lines) {
        _subtotal += line.gross;
        _promotionsTotal += line.promotionDiscount();
        _lineDiscountsTotal += line.lineDiscount;
    }
}

namespace {

// A combo's saving shows on its line as a bundle promotion of the line's whole quantity.
AppliedPromotion comboPromotion(const SaleLine &line, const QString &label, qint64 discount)
{
    Promotion promotion;
    promotion.id = QStringLiteral("kit");
    promotion.productId = line.product().id;
    promotion.kind = PromotionKind::bundle;
    promotion.quantity = line.quantity;
    promotion.price = 0;
    promotion.active = true;
    return AppliedPromotion(std::move(promotion), discount, label);
}

// "Paquete " + the combo's name, written once per combo however many lines it covers. A kit whose
// name already starts with the word is labelled by its name alone: the kind is said once.
class ComboLabels final
{
public:
    static QString labelOf(const QString &name)
    {
        const QString word = QStringLiteral("Paquete");
        // The word must stand alone: "Paquete Fiesta" is kept as it is, but "Paquetería" still
        // gets the prefix. The size test comes first so that at() is not asked for a character
        // past the end.
        const bool saysItself = name.startsWith(word, Qt::CaseInsensitive)
                                && (name.size() == word.size() || name.at(word.size()).isSpace());
        return saysItself ? name : QStringLiteral("Paquete ") + name;
    }

    const QString &of(const KitCombo &combo)
    {
        // Combos are told apart by address, not by name, so they must stay in place while the
        // labels are in use. The returned reference holds only until another combo is added, which
        // may reallocate the vector.
        for (const auto &[known, label] : _labels) {
            if (known == &combo) {
                return label;
            }
        }
        return _labels.emplace_back(&combo, labelOf(combo.name)).second;
    }

private:
    std::vector<std::pair<const KitCombo *, QString>> _labels;
};

std::optional<AppliedPromotion> appliedPromotion(const LineBeforeTicket &line, ComboLabels &labels)
{
    // The combo is tested first, so a line that has one shows the combo even if a promotion is
    // also set. In both cases promotionDiscount is the amount shown.
    if (line.combo != nullptr) {
        return comboPromotion(*line.line, labels.of(*line.combo), line.promotionDiscount);
    }
    if (line.promotion != nullptr) {
        return AppliedPromotion(*line.promotion, line.promotionDiscount);
    }
    return std::nullopt;
}

} // namespace

CartPricing priceCart(const std::vector<SaleLine> &lines, const std::optional<Discount> &ticketDiscount,
                      CashRounding rounding, const PromotionSource &promotions, const KitComboSource &combos)
{
    std::vector<LineBeforeTicket> working;
    working.reserve(lines.size());
    // A source's answer holds only until its next question: each line's promotion is kept here,
    // never reallocated, so the lines can point at it.
    std::vector<Promotion> chosen;
    chosen.reserve(lines.size());
    for (const SaleLine &line : lines) {
        // Rounded per line, before any discount: 1999 at a quantity of 0.5 is 999.5 and has to
        // become a whole number of cents here.
        const qint64 gross = roundToInt64(static_cast<double>(line.unitPrice) * line.quantity);
        const PromotionChoice best =
            choosePromotion(promotions.promotionsFor(line.product().id), line.unitPrice, line.quantity);
        const Promotion *promotion = nullptr;
        // A promotion that saves less than one cent is dropped, so the line does not show a
        // promotion without effect.
        if (best.discount >= 1 && best.promotion != nullptr) {
            promotion = &chosen.emplace_back(*best.promotion);
        }
        const qint64 promotionDiscount = promotion != nullptr ? best.discount : 0;
        // The manual discount applies to what the promotion leaves: with a gross of 10000 and a
        // promotion of 2000, 10 % takes off 800, not 1000.
        const qint64 lineDiscount = line.discount ? line.discount->amountOn(gross - promotionDiscount) : 0;
        working.push_back({&line, gross, lineDiscount, promotion, nullptr, promotionDiscount});
    }

    // Every line enters with a null combo, so this step is where one can be set. It must come
    // before the nets, which subtract the discounts as they stand afterwards.
    applyKitCombos(working, combos.kitCombos());

    std::vector<qint64> nets;
    nets.reserve(working.size());
    qint64 sumNet = 0;
    for (const LineBeforeTicket &line : working) {
        // Held at 0 so that a line with discounts above its gross does not reduce what the other
        // lines add to the sum.
        const qint64 net = std::max<qint64>(0, line.gross - line.promotionDiscount - line.lineDiscount);
        nets.push_back(net);
        sumNet += net;
    }
    // The ticket discount is taken on the sum of the nets: 5000 and 3000 with 10 % give 800. It is
    // then split by prorate, whose result is read below by the same index as the lines.
    const qint64 ticketAmount = ticketDiscount ? ticketDiscount->amountOn(sumNet) : 0;
    const std::vector<qint64> shares = prorate(ticketAmount, nets);

    std::vector<PricedLine> pricedLines;
    pricedLines.reserve(working.size());
    ComboLabels labels;
    for (std::size_t index = 0; index < working.size(); ++index) {
        const LineBeforeTicket &line = working[index];
        pricedLines.push_back(PricedLine{*line.line, line.gross, appliedPromotion(line, labels),
                                         line.lineDiscount, shares[index]});
    }

    qint64 roundingAmount = 0;
    const qint64 step = cashRoundingStep(rounding);
    const qint64 toRound = sumNet - ticketAmount;
    // Rounds down to a multiple of the step: 8730 with a step of 50 leaves 30 over, so the
    // rounding is -30 and the total 8700. A step of 1 or less means no rounding, and also keeps
    // the modulo from dividing by zero.
    if (step > 1 && toRound > 0) {
        roundingAmount = -(toRound % step);
    }
    return CartPricing(std::move(pricedLines), ticketDiscount, ticketAmount, roundingAmount);
}
