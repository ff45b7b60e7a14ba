/*
 * Turns the discounts of a sale into labelled rows for display. A live cart and a stored payload
 * are each reduced to the same Figures, and rowsOf makes the rows from those, so both sources
 * share order, signs and wording.
 */
#include "ticket/discount_summary.h"

#include "domain/events/sale_recorded.h"
#include "domain/sale/cart_pricing.h"
#include "l10n/app_localizations.h"

namespace {

// A prefix test, so "en_US" counts as English too. Without a catalogue, or with any other
// language, the rows are in Spanish.
bool isEnglish(const AppLocalizations *texts)
{
    return texts && texts->localeName().startsWith(QStringLiteral("en"));
}

// Discounts are held here as positive amounts and negated in rowsOf; rounding already carries its
// sign.
struct Figures
{
    qint64 promotions = 0;
    qint64 lineDiscounts = 0;
    qint64 ticketDiscount = 0;
    QString ticketLabel;
    qint64 rounding = 0;
};

std::vector<DiscountSummaryRow> rowsOf(const Figures &figures, const AppLocalizations *texts)
{
    const bool english = isEnglish(texts);
    std::vector<DiscountSummaryRow> rows;
    // A promotion total of 500 becomes a row of -500; a total of 0 gives no row.
    if (figures.promotions > 0) {
        rows.push_back(
            {-figures.promotions, english ? QStringLiteral("Promotions") : QStringLiteral("Promociones")});
    }
    if (figures.lineDiscounts > 0) {
        rows.push_back({-figures.lineDiscounts, english ? QStringLiteral("Line discounts")
                                                        : QStringLiteral("Descuentos por partida")});
    }
    if (figures.ticketDiscount > 0) {
        // The label "10%" gives "Discount 10%"; with an empty label, trimming removes the trailing
        // space and leaves "Discount".
        const QString word = english ? QStringLiteral("Discount ") : QStringLiteral("Descuento ");
        rows.push_back({-figures.ticketDiscount, (word + figures.ticketLabel).trimmed()});
    }
    // Tested against zero, not for being positive, because rounding can raise or lower the total.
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
    const SaleRecordedDiscounts recorded = SaleRecorded::discountsOf(payload);
    // The values are matched to the fields of Figures by position. Four of them are qint64, so a
    // changed order there would still compile and put amounts under the wrong label.
    return rowsOf(Figures{recorded.promotions, recorded.lineDiscounts, recorded.ticketDiscount,
                          recorded.ticketLabel.value_or(QString()), recorded.rounding},
                  texts);
}

qint64 shownAmountFromPayloadLine(const Json &line)
{
    return SaleRecorded::shownAmountOfLine(line);
}
