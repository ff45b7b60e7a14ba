/*
 * Derives the texts and amounts of a receipt from a stored sale, with free functions that take
 * what they need as arguments and keep no state between calls.
 */
#include "ui/after_sale/sale_receipt_logic.h"

#include "domain/base/money.h"
#include "domain/catalog/unit_quantity.h"
#include "domain/sale/payment_method_label.h"

#include <cmath>

QString receiptQuantityText(double quantity)
{
    QString text;
    // Arithmetic on doubles can miss a whole number by a hair, so anything within
    // quantityTolerance of one is rounded and loses its decimals.
    if (std::abs(quantity - std::round(quantity)) < quantityTolerance) {
        text = QString::number(roundToInt64(quantity));
    } else {
        text = trimmedQuantityText(quantity, 3);
    }
    return text + QStringLiteral("×");
}

qint64 receiptLineAmount(const SoldLine &line)
{
    // The product is rounded before the discount comes off: 0.35 at 1999 is 699.65, which becomes
    // 700, and a discount of 50 leaves 650.
    return roundToInt64(static_cast<double>(line.unitPrice) * line.quantity) - line.discount;
}

qint64 receiptDiscounts(const SaleRecord &sale)
{
    qint64 sum = 0;
    for (const SoldLine &line : sale.lines) {
        sum += line.discount;
    }
    return sum;
}

qint64 receiptRefunded(const SaleRecord &sale)
{
    qint64 sum = 0;
    for (const RefundRecord &refund : sale.refunds) {
        sum += refund.total();
    }
    return sum;
}

QString receiptPaymentLabel(const QString &methodKey)
{
    // The printed receipt says "A crédito"; on screen the row reads as the other tenders do.
    if (methodKey == QLatin1String("credit")) {
        return QStringLiteral("Crédito");
    }
    return paymentMethodLabel(methodKey);
}

std::optional<QString> receiptStatusPill(const SaleRecord &sale)
{
    // Tested before refunds, so a voided sale that also has refunds reads as cancelled.
    if (sale.voidedAt) {
        return QStringLiteral("Cancelado");
    }
    if (sale.hasRefunds()) {
        return QStringLiteral("Con devolución");
    }
    return std::nullopt;
}
