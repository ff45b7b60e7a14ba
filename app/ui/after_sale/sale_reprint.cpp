#include "ui/after_sale/sale_reprint.h"

#include "domain/base/json.h"
#include "domain/base/money.h"
#include "ticket/discount_summary.h"
#include "ticket/ticket.h"

#include <cmath>

namespace {

std::optional<qint64> reprintWhole(const Json &object, const char *key)
{
    if (!object.contains(key) || !object.at(key).is_number()) {
        return std::nullopt;
    }
    return jsonTruncated(object, key);
}

qint64 reprintRounded(const Json &object, const char *key)
{
    if (!object.contains(key) || !object.at(key).is_number()) {
        return 0;
    }
    return jsonRounded(object, key);
}

std::optional<QString> reprintText(const Json &object, const char *key)
{
    if (!object.contains(key) || !object.at(key).is_string()) {
        return std::nullopt;
    }
    return jsonString(object, key);
}

ReceiptPayment reprintTenderOf(const Json &payment)
{
    ReceiptPayment tender;
    tender.method = reprintText(payment, "method").value_or(QStringLiteral("cash"));
    // What the customer handed over, not what the sale kept: the change is printed apart.
    tender.amount = reprintWhole(payment, "tendered").value_or(reprintWhole(payment, "amount").value_or(0));
    tender.currency = reprintText(payment, "currency");
    tender.foreignAmount = reprintWhole(payment, "amountInCurrency");
    if (!tender.foreignAmount && tender.currency) {
        tender.foreignAmount = reprintWhole(payment, "tendered");
    }
    tender.exchangeRate = reprintWhole(payment, "exchangeRate");
    return tender;
}

ReceiptLine reprintLineOf(const Json &line, const ReprintContext &context, qint64 ticketDiscount)
{
    ReceiptLine printed;
    printed.description = reprintText(line, "description").value_or(QString());
    const QString productId = reprintText(line, "productId").value_or(QString());
    const std::optional<QString> unit =
        context.unitOf && !productId.isEmpty() ? context.unitOf(productId) : std::optional<QString>();
    const bool measured = unit == QStringLiteral("kg") || unit == QStringLiteral("liter");
    const double quantity = line.contains("quantity") && line.at("quantity").is_number()
                                ? line.at("quantity").get<double>()
                                : 0.0;
    printed.quantity = measured ? QString::number(quantity, 'f', 3) + QLatin1Char(' ') + *unit
                                : QString::number(roundToInt64(quantity));
    printed.unitPrice = reprintRounded(line, "unitPrice");
    printed.lineTotal = roundToInt64(static_cast<double>(printed.unitPrice) * quantity);
    const bool split = line.contains("promotionDiscount") || line.contains("manualDiscount")
                       || line.contains("ticketDiscountShare");
    const std::optional<QString> promotion = reprintText(line, "promotion");
    if (split) {
        qint64 running = printed.lineTotal;
        const qint64 promotionDiscount = reprintRounded(line, "promotionDiscount");
        if (promotion && promotionDiscount >= 1) {
            running -= promotionDiscount;
            printed.adjustments.push_back({*promotion, running});
        }
        const qint64 manual = reprintRounded(line, "manualDiscount");
        if (manual > 0) {
            const std::optional<QString> label = reprintText(line, "discountLabel");
            running -= manual;
            printed.adjustments.push_back(
                {label ? QStringLiteral("Descuento ") + *label : QStringLiteral("Descuento"), running});
        }
    } else if (reprintRounded(line, "discount") > 0 && ticketDiscount <= 0) {
        printed.adjustments.push_back({promotion.value_or(QStringLiteral("Descuento")),
                                       printed.lineTotal - reprintRounded(line, "discount")});
    }
    return printed;
}

} // namespace

QString reprintFolioOf(const SaleRecord &sale)
{
    switch (sale.status()) {
    case SaleStatus::completed:
        break;
    case SaleStatus::partiallyRefunded:
        return sale.receiptNumber + QStringLiteral(" CON DEVOLUCIÓN");
    case SaleStatus::refunded:
        return sale.receiptNumber + QStringLiteral(" DEVUELTA");
    case SaleStatus::voided:
        return sale.receiptNumber + QStringLiteral(" CANCELADA");
    }
    return sale.receiptNumber;
}

Ticket reprintTicketOf(const SaleRecord &sale, const ReprintContext &context)
{
    const Json &payload = sale.payload.is_object() ? sale.payload : Json::object();
    Ticket ticket;
    ticket.businessName = context.businessName;
    ticket.folio = reprintFolioOf(sale);
    ticket.date = sale.occurredAt;
    if (payload.contains("lines") && payload.at("lines").is_array()) {
        for (const Json &line : payload.at("lines")) {
            if (line.is_object()) {
                ticket.lines.push_back(reprintLineOf(line, context, sale.ticketDiscount));
            }
        }
    }
    ticket.total = sale.total;
    for (const SalePaymentRecord &payment : sale.payments) {
        Payment printed;
        printed.method = payment.method;
        printed.amount = payment.amount;
        printed.reference = payment.reference;
        ticket.payments.push_back(printed);
    }
    ticket.change = reprintRounded(payload, "change");
    const std::optional<QString> note = reprintText(payload, "note");
    if (note && !note->trimmed().isEmpty()) {
        ticket.note = note;
    }
    if (payload.contains("taxBreakdown") && payload.at("taxBreakdown").is_object()) {
        ticket.taxBreakdown = TaxBreakdown::fromJson(payload.at("taxBreakdown"));
    }
    ticket.showBreakdownOnReceipt = context.showTaxBreakdown;
    if (payload.contains("payments") && payload.at("payments").is_array()) {
        std::vector<ReceiptPayment> tenders;
        for (const Json &payment : payload.at("payments")) {
            if (payment.is_object()) {
                tenders.push_back(reprintTenderOf(payment));
            }
        }
        ticket.tenders = std::move(tenders);
    }
    ticket.adjustments = receiptAdjustmentsFrom(discountSummaryRowsFromPayload(payload));
    // A cancelled sale can no longer be invoiced; the legend names the bare receipt number.
    if (!sale.voidedAt && context.invoiceLegend) {
        ticket.ticketLegend =
            QString(*context.invoiceLegend).replace(QStringLiteral("{folio}"), sale.receiptNumber);
    }
    ticket.profile = context.profile;
    return ticket;
}
