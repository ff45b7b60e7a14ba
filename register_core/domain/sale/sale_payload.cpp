#include "domain/base/errors.h"
#include "domain/sale/cart.h"
#include "domain/sale/cart_pricing.h"

// The written form of a sale: the record every other register, the server, reports and refunds read.

Json PricedLine::toJson() const
{
    Json json = Json::object();
    json["productId"] = jsonValue(line.product().id);
    json["description"] = jsonValue(line.product().description);
    json["quantity"] = line.quantity;
    json["unitPrice"] = line.unitPrice;
    json["unitCost"] = line.product().cost;
    json["discount"] = discount();
    json["tax"] = 0;
    if (promo) {
        json["promotion"] = jsonValue(promo->label());
    }
    if (promotionDiscount() > 0) {
        json["promotionDiscount"] = promotionDiscount();
    }
    if (lineDiscount > 0) {
        json["manualDiscount"] = lineDiscount;
    }
    if (ticketDiscountShare > 0) {
        json["ticketDiscountShare"] = ticketDiscountShare;
    }
    if (lineDiscount > 0 && line.discount) {
        json["discountLabel"] = jsonValue(line.discount->label());
    }
    return json;
}

PricedSalePayload Cart::toSalePayload(qint64 change, const std::vector<Payment> &payments,
                                      const QString &receiptNumber,
                                      const std::optional<QString> &shiftId) const
{
    if (isEmpty()) {
        throw StateError(QString::fromUtf8("No se puede cobrar un ticket vacío"));
    }
    CartPricing priced = pricing();
    const qint64 total = priced.total();
    const std::vector<Payment> settled = settlePayments(payments, change);
    qint64 paid = 0;
    for (const Payment &payment : settled) {
        paid += payment.amount;
    }
    if (paid < total) {
        throw StateError(QStringLiteral("Los pagos (%1) no cubren el total (%2)").arg(paid).arg(total));
    }

    Json payload = Json::object();
    payload["receiptNumber"] = jsonValue(receiptNumber);
    if (shiftId) {
        payload["shiftId"] = jsonValue(*shiftId);
    }
    if (_customerId) {
        payload["customerId"] = jsonValue(*_customerId);
    }
    Json lines = Json::array();
    for (const PricedLine &line : priced.lines()) {
        lines.push_back(line.toJson());
    }
    payload["lines"] = std::move(lines);
    Json tenders = Json::array();
    for (const Payment &payment : settled) {
        tenders.push_back(payment.toJson());
    }
    payload["payments"] = std::move(tenders);
    payload["total"] = total;
    payload["taxTotal"] = 0;
    if (priced.ticketDiscountAmount() > 0) {
        payload["ticketDiscount"] = priced.ticketDiscountAmount();
        if (priced.ticketDiscount()) {
            payload["ticketDiscountLabel"] = jsonValue(priced.ticketDiscount()->label());
        }
    }
    if (priced.rounding() != 0) {
        payload["rounding"] = priced.rounding();
    }
    if (change > 0) {
        payload["change"] = change;
    }
    if (_note) {
        payload["note"] = jsonValue(*_note);
    }
    return {std::move(payload), std::move(priced)};
}
