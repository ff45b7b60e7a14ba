/*
 * Turns the kind and the two texts typed into a promotion form into a promotion, a verdict on it
 * and the sentences shown about it. The setters only store, and nothing worked out is kept:
 * quantity() and price() read the texts afresh, entered() joins them, and problem(), example() and
 * marginLine() start from entered(). Prices and costs are whole cents and turn into text through
 * the money function given at construction. hasStockNearExpiry() stands apart and reads only the
 * stock lots and the moment it is given.
 */
#include "ui/catalog_tools/promotion_editor_logic.h"

#include "domain/base/money.h"
#include "domain/base/typed_number.h"
#include "domain/catalog/unit_quantity.h"

#include <cmath>

namespace {

// A typed number as whole hundredths, refused when it has more than two decimals or is negative.
std::optional<qint64> typedHundredths(const QString &text)
{
    const TypedNumber read = readTypedNumber(text);
    // Zero gets through here: quantity() turns it away itself, while price() passes it on for the
    // promotion's own check to judge.
    if (!read.value || *read.value < 0) {
        return std::nullopt;
    }
    const double scaled = *read.value * 100;
    const qint64 hundredths = roundToInt64(scaled);
    // The tolerance absorbs binary rounding. 0.29 * 100 gives 28.999999999999996, which rounds to
    // 29 and is taken; 2.345 gives about 234.5, half a unit away from a whole number, and is
    // refused instead of being rounded to a figure nobody typed.
    if (std::abs(scaled - static_cast<double>(hundredths)) > 1e-6) {
        return std::nullopt;
    }
    return hundredths;
}

// 3 for a whole number, 2.5 for two and a half.
QString quantityText(double quantity)
{
    // A number equal to its own floor has no fraction and prints without a decimal point. The
    // others keep at most two decimals, which is all that typedHundredths() lets in.
    if (quantity == std::floor(quantity)) {
        return QString::number(static_cast<qint64>(quantity));
    }
    return trimmedQuantityText(quantity, 2);
}

} // namespace

QString PromotionTexts::ruleMessage(PromotionRule rule) const
{
    switch (rule) {
    case PromotionRule::quantityRequired:
        return pick("Escribe la cantidad de piezas", "Enter the number of pieces");
    case PromotionRule::bundleNeedsWholeUnits:
        return pick("Un paquete se arma con 2 piezas enteras o más", "A bundle needs 2 or more whole pieces");
    case PromotionRule::priceRequired:
        return pick("Escribe el precio de la promoción", "Enter the promotion price");
    // Leaves the switch for the closing return, so that sentence also answers for a value outside
    // the listed cases.
    case PromotionRule::notCheaper:
        break;
    }
    return pick("La promoción tiene que salir más barata que el precio normal",
                "The promotion must be cheaper than the regular price");
}

PromotionEditorLogic::PromotionEditorLogic(Product product, PromotionTexts texts,
                                           std::function<QString(qint64)> moneyText)
    : _product(std::move(product))
    , _texts(texts)
    , _moneyText(std::move(moneyText))
{
}

std::optional<double> PromotionEditorLogic::quantity() const
{
    const std::optional<qint64> hundredths = typedHundredths(_quantityText);
    // Zero pieces count as no quantity, so an entered promotion has a quantity above zero. "3,5"
    // arrives as 350 hundredths and leaves as 3.5.
    if (!hundredths || *hundredths <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(*hundredths) / 100;
}

std::optional<qint64> PromotionEditorLogic::price() const
{
    return typedHundredths(_priceText);
}

std::optional<Promotion> PromotionEditorLogic::entered(const QString &id) const
{
    const std::optional<double> pieces = quantity();
    const std::optional<qint64> cents = price();
    // One unreadable field is enough to give nothing, so callers do not meet a half-filled
    // promotion.
    if (!pieces || !cents) {
        return std::nullopt;
    }
    Promotion promotion;
    // The id is only copied. The checks and texts of this class leave it empty because they need
    // just the figures; an add passes a new one.
    promotion.id = id;
    promotion.productId = _product.id;
    promotion.kind = _kind;
    promotion.quantity = *pieces;
    promotion.price = *cents;
    return promotion;
}

std::optional<QString> PromotionEditorLogic::problem() const
{
    const std::optional<Promotion> promotion = entered();
    if (!promotion) {
        return _texts.pick("Escribe la cantidad y el precio", "Enter the quantity and the price");
    }
    // The rules are measured against the regular price, and only once both numbers are there. The
    // first rule reported is the one put into words.
    if (const std::optional<PromotionRule> rule = promotion->validate(_product.price)) {
        return _texts.ruleMessage(*rule);
    }
    return std::nullopt;
}

qint64 PromotionEditorLogic::regularTotal(double pieces) const
{
    // Multiplied as a double because the quantity may have a fraction, then brought back to whole
    // cents: 999 cents for 1.25 units is 1248.75, so 1249.
    return roundToInt64(static_cast<double>(_product.price) * pieces);
}

std::optional<QString> PromotionEditorLogic::example() const
{
    const std::optional<Promotion> promotion = entered();
    if (!promotion || problem()) {
        return std::nullopt;
    }
    const qint64 regular = regularTotal(promotion->quantity);
    // Taken from the discount and not from the typed price, which for a volume promotion is the
    // price of one piece and not a total. At 2000 cents each, three pieces are 6000; a discount of
    // 1000 leaves 5000 to pay.
    const qint64 promoted = regular - promotion->discountFor(_product.price, promotion->quantity);
    QString unit = _product.unit;
    if (!_product.isBulk()) {
        const bool one = std::llround(promotion->quantity) == 1;
        unit = one ? _texts.pick("pieza", "piece") : _texts.pick("piezas", "pieces");
    }
    return quantityText(promotion->quantity) + QLatin1Char(' ') + unit + _texts.pick(" pagan ", " pay ")
           + _moneyText(promoted) + _texts.pick(" en vez de ", " instead of ") + _moneyText(regular);
}

qint64 PromotionEditorLogic::perPiecePrice(const Promotion &promotion) const
{
    // A bundle's price covers all its pieces, so it is shared out: 5000 cents for 3 pieces gives
    // 1667. A volume price is already per piece. The quantity test keeps a promotion from
    // elsewhere with zero pieces out of the division.
    if (promotion.kind == PromotionKind::bundle && promotion.quantity > 0) {
        return roundToInt64(static_cast<double>(promotion.price) / promotion.quantity);
    }
    return promotion.price;
}

std::optional<PromotionMarginLine> PromotionEditorLogic::marginLine() const
{
    const std::optional<Promotion> promotion = entered();
    // A cost of zero or less is read as not known; otherwise every price would show as pure gain.
    // problem() is not asked, so the line already appears for a promotion that breaks a rule.
    if (!promotion || _product.cost <= 0) {
        return std::nullopt;
    }
    const qint64 piece = perPiecePrice(*promotion);
    const QString start = QStringLiteral("Cada pieza sale en ") + _moneyText(piece);
    // Strictly under the cost: at 1667 against a cost of 1800 the loss shown is 133 cents, while a
    // piece sold exactly at cost takes the gain sentence with a gain of zero.
    if (piece < _product.cost) {
        return PromotionMarginLine{start + QStringLiteral(": pierdes ") + _moneyText(_product.cost - piece)
                                       + QStringLiteral(" (cuesta ") + _moneyText(_product.cost)
                                       + QStringLiteral(")."),
                                   true};
    }
    return PromotionMarginLine{
        start + QStringLiteral(": ganas ") + _moneyText(piece - _product.cost) + QLatin1Char('.'), false};
}

std::optional<PromotionLossQuestion> PromotionEditorLogic::lossQuestion(const Promotion &promotion,
                                                                        bool nearExpiry) const
{
    const qint64 piece = perPiecePrice(promotion);
    // The same per-piece figure and comparison as the margin line, so the question and the red
    // line agree. Stock near its expiry silences the question, since selling it under cost can be
    // better than losing it.
    if (_product.cost <= 0 || piece >= _product.cost || nearExpiry) {
        return std::nullopt;
    }
    return PromotionLossQuestion{
        QStringLiteral("Esta promoción deja pérdida"),
        QStringLiteral("Cada pieza saldría en ") + _moneyText(piece) + QStringLiteral(" y cuesta ")
            + _moneyText(_product.cost)
            + QStringLiteral(". Este producto no tiene lotes por caducar, así que Sales Intelligence la "
                             "marcará como pérdida.")};
}

QString PromotionEditorLogic::quantityLabel() const
{
    return _kind == PromotionKind::bundle ? _texts.pick("Piezas del paquete", "Pieces in the bundle")
                                          : _texts.pick("A partir de", "Starting at");
}

QString PromotionEditorLogic::priceLabel() const
{
    return _kind == PromotionKind::bundle ? _texts.pick("Precio del paquete", "Bundle price")
                                          : _texts.pick("Precio c/u", "Price each");
}

QString PromotionEditorLogic::quantitySuffix() const
{
    return _product.isBulk() ? _product.unit : _texts.pick("pzas", "pcs");
}

QString PromotionEditorLogic::bundlePillLabel() const
{
    return _texts.pick("Paquete · «3 por $50»", "Bundle · \"3 for $50\"");
}

QString PromotionEditorLogic::volumePillLabel() const
{
    return _texts.pick("Por volumen · «desde 6 a $9 c/u»", "Volume · \"6 or more at $9 each\"");
}

QString PromotionEditorLogic::addLabel() const
{
    // The button's label is written in capitals; it reads as a sentence.
    const QString upper = _texts.pick("AGREGAR PROMOCIÓN", "ADD PROMOTION");
    // Keeps the first letter and lowers the rest: "ADD PROMOTION" becomes "Add promotion".
    return upper.isEmpty() ? upper : upper.left(1) + upper.mid(1).toLower();
}

QString PromotionEditorLogic::rowSubtitle(const Promotion &promotion) const
{
    return promotion.active ? _texts.pick("Se aplica sola al cobrar", "Applies automatically at checkout")
                            : _texts.pick("Apagada", "Off");
}

bool hasStockNearExpiry(const std::vector<StockLot> &lots, const QDateTime &now)
{
    // 30 days of 86400 seconds, counted from the exact moment and not from midnight.
    const QDateTime limit = now.addSecs(2592000);
    for (const StockLot &lot : lots) {
        // A lot expires at the start of its expiry day. With `now` at 10 June 15:00 the limit is
        // 10 July 15:00, so a lot dated 10 July counts and one dated 11 July does not. An empty
        // list gives false.
        if (lot.remaining > 0 && lot.expiresAt
            && QDateTime(*lot.expiresAt, QTime(0, 0), now.timeSpec()) < limit) {
            return true;
        }
    }
    return false;
}
