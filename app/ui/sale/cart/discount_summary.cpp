/*
 * Turns a sale's discounts and rounding into labelled, signed rows for display. The figures come
 * either from live cart pricing or from a stored JSON payload, and both paths fill the same struct
 * and end in one row builder, so order, wording and signs agree between them. Reading a payload
 * tolerates missing or mistyped fields by counting them as 0. It also copes with two shapes of
 * line: those that split their discount by origin and those that carry a single lump.
 */
#include "ui/sale/cart/discount_summary.h"

#include "domain/sale/cart_pricing.h"
#include "l10n/app_localizations.h"

#include <cmath>

namespace {

// Without texts the answer is false, so the row labels fall back to Spanish.
bool isEnglish(const AppLocalizations *texts)
{
    return texts && texts->localeName().startsWith(QStringLiteral("en"));
}

// A stored number rounded half away from zero; missing, null or not a number counts as 0.
qint64 roundedNumber(const Json &object, const char *key)
{
    if (!object.is_object()) {
        return 0;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return 0;
    }
    return static_cast<qint64>(std::llround(found->get<double>()));
}

// A JSON null counts as absent, but a value of the wrong type counts as present and is then read
// as 0 by roundedNumber.
bool isPresent(const Json &object, const char *key)
{
    if (!object.is_object()) {
        return false;
    }
    const auto found = object.find(key);
    return found != object.end() && !found->is_null();
}

// Discounts are held here as positive amounts and change sign in rowsOf. Rounding keeps its own
// sign, because it can go either way.
struct Figures
{
    qint64 promotions = 0;
    qint64 lineDiscounts = 0;
    qint64 ticketDiscount = 0;
    QString ticketLabel;
    qint64 rounding = 0;
};

// Promotions of 500 and a rounding of -20 give two rows, -500 and -20. A discount of zero or less
// makes no row.
std::vector<DiscountSummaryRow> rowsOf(const Figures &figures, const AppLocalizations *texts)
{
    const bool english = isEnglish(texts);
    std::vector<DiscountSummaryRow> rows;
    if (figures.promotions > 0) {
        rows.push_back(
            {-figures.promotions, english ? QStringLiteral("Promotions") : QStringLiteral("Promociones")});
    }
    if (figures.lineDiscounts > 0) {
        rows.push_back({-figures.lineDiscounts, english ? QStringLiteral("Line discounts")
                                                        : QStringLiteral("Descuentos por partida")});
    }
    if (figures.ticketDiscount > 0) {
        const QString word = english ? QStringLiteral("Discount ") : QStringLiteral("Descuento ");
        // With an empty label the word would keep its trailing space, which trimmed() takes off.
        rows.push_back({-figures.ticketDiscount, (word + figures.ticketLabel).trimmed()});
    }
    if (figures.rounding != 0) {
        rows.push_back({figures.rounding, english ? QStringLiteral("Rounding") : QStringLiteral("Redondeo")});
    }
    return rows;
}

} // namespace

std::vector<DiscountSummaryRow> discountSummaryRows(const CartPricing &pricing, const AppLocalizations *texts)
{
    Figures figures;
    figures.promotions = pricing.promotionsTotal();
    figures.lineDiscounts = pricing.lineDiscountsTotal();
    figures.ticketDiscount = pricing.ticketDiscountAmount();
    figures.ticketLabel = pricing.ticketDiscount() ? pricing.ticketDiscount()->label() : QString();
    figures.rounding = pricing.rounding();
    return rowsOf(figures, texts);
}

std::vector<DiscountSummaryRow> discountSummaryRowsFromPayload(const Json &payload,
                                                               const AppLocalizations *texts)
{
    // Static, so the reference below has an array to bind to without copying the payload's lines.
    // The type checks come before the indexing because a const object must not be indexed with a
    // key it lacks.
    static const Json noLines = Json::array();
    const Json &lines = payload.is_object() && payload.contains("lines") && payload["lines"].is_array()
                            ? payload["lines"]
                            : noLines;
    // One line with a split field, even a null one, switches the whole payload to split reading;
    // the lump "discount" of the other lines is then left out of these sums.
    bool split = false;
    for (const Json &line : lines) {
        if (line.is_object()
            && (line.contains("promotionDiscount") || line.contains("manualDiscount")
                || line.contains("ticketDiscountShare"))) {
            split = true;
            break;
        }
    }
    Figures figures;
    for (const Json &line : lines) {
        if (split) {
            figures.promotions += roundedNumber(line, "promotionDiscount");
            figures.lineDiscounts += roundedNumber(line, "manualDiscount");
            figures.ticketDiscount += roundedNumber(line, "ticketDiscountShare");
        } else if (isPresent(line, "promotion")) {
            // An unsplit line has one lump, so it goes whole to promotions or whole to line
            // discounts, depending on whether the line names a promotion.
            figures.promotions += roundedNumber(line, "discount");
        } else {
            figures.lineDiscounts += roundedNumber(line, "discount");
        }
    }
    if (isPresent(payload, "ticketDiscount")) {
        // The payload's own figure replaces the sum of the lines' shares instead of adding to it,
        // or the discount would count twice.
        figures.ticketDiscount = roundedNumber(payload, "ticketDiscount");
    }
    if (!split) {
        // Older sales lumped the ticket discount into the lines' discounts.
        const qint64 take = std::min(figures.ticketDiscount, figures.lineDiscounts);
        figures.lineDiscounts -= take;
        figures.promotions -= std::min(figures.ticketDiscount - take, figures.promotions);
    }
    if (payload.is_object() && payload.contains("ticketDiscountLabel")
        && payload["ticketDiscountLabel"].is_string()) {
        figures.ticketLabel = QString::fromStdString(payload["ticketDiscountLabel"].get<std::string>());
    }
    figures.rounding = roundedNumber(payload, "rounding");
    return rowsOf(figures, texts);
}

// The line's amount before the ticket discount: gross less the line's discount, with its ticket
// share added back. A price of 1000 times 2, a discount of 300 and a share of 100 give 2000 - 300
// + 100 = 1800. The product is rounded once, after multiplying, so fractional quantities keep
// their precision until then. A missing price or quantity makes the gross 0.
qint64 shownAmountFromPayloadLine(const Json &line)
{
    const double gross = (line.is_object() && line.contains("unitPrice") && line["unitPrice"].is_number()
                              ? line["unitPrice"].get<double>()
                              : 0.0)
                         * (line.is_object() && line.contains("quantity") && line["quantity"].is_number()
                                ? line["quantity"].get<double>()
                                : 0.0);
    return static_cast<qint64>(std::llround(gross)) - roundedNumber(line, "discount")
           + roundedNumber(line, "ticketDiscountShare");
}
