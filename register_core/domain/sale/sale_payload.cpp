/*
 * Turns the cart into the draft of a recorded sale. The cart is priced once, the change is taken
 * off the payments, and the draft is filled once the remainder covers the total. The pricing
 * travels back with the draft, so later steps can work from the same figures.
 */
#include "domain/base/errors.h"
#include "domain/sale/cart.h"
#include "domain/sale/cart_pricing.h"

namespace {

// Copies the product's id, description and cost along with the amounts, so the record stands on
// its own. The promotion and discount labels stay unset when the line has neither.
SaleRecordedLineDraft recordedLineOf(const PricedLine &priced)
{
    SaleRecordedLineDraft line;
    line.productId = priced.line.product().id;
    line.description = priced.line.product().description;
    line.quantity = priced.line.quantity;
    line.unitPrice = priced.line.unitPrice;
    line.unitCost = priced.line.product().cost;
    line.discount = priced.discount();
    if (priced.promo) {
        line.promotion = priced.promo->label();
    }
    line.promotionDiscount = priced.promotionDiscount();
    line.manualDiscount = priced.lineDiscount;
    line.ticketDiscountShare = priced.ticketDiscountShare;
    if (priced.line.discount) {
        line.discountLabel = priced.line.discount->label();
    }
    return line;
}

} // namespace

PricedSaleDraft Cart::toSaleDraft(qint64 change, const std::vector<Payment> &payments,
                                  const QString &receiptNumber, const std::optional<QString> &shiftId) const
{
    if (isEmpty()) {
        throw StateError(QString::fromUtf8("No se puede cobrar un ticket vacío"));
    }
    CartPricing priced = pricing();
    const qint64 total = priced.total();
    // Settling comes before the sum, so the check below sees what the business keeps. For a total
    // of 380, cash of 500 with 120 of change leaves 380 and passes; 150 of change leaves 350 and
    // throws.
    std::vector<Payment> settled = settlePayments(payments, change);
    qint64 paid = 0;
    for (const Payment &payment : settled) {
        paid += payment.amount;
    }
    if (paid < total) {
        throw StateError(QStringLiteral("Los pagos (%1) no cubren el total (%2)").arg(paid).arg(total));
    }

    SaleRecordedDraft sale;
    sale.receiptNumber = receiptNumber;
    sale.shiftId = shiftId;
    sale.customerId = _customerId;
    // Keeps the order of the pricing's lines, so a draft line and a priced line match by index.
    for (const PricedLine &line : priced.lines()) {
        sale.lines.push_back(recordedLineOf(line));
    }
    sale.payments = std::move(settled);
    sale.total = total;
    sale.ticketDiscount = priced.ticketDiscountAmount();
    if (priced.ticketDiscount()) {
        sale.ticketDiscountLabel = priced.ticketDiscount()->label();
    }
    sale.rounding = priced.rounding();
    sale.change = change;
    sale.note = _note;
    // The pricing is moved out last, after every figure has been read from it.
    return {std::move(sale), std::move(priced)};
}

Json Cart::toSalePayload(qint64 change, const std::vector<Payment> &payments, const QString &receiptNumber,
                         const std::optional<QString> &shiftId) const
{
    return saleRecordedPayload(toSaleDraft(change, payments, receiptNumber, shiftId).sale);
}
