/*
 * Rebuilds the printable ticket of a past sale. reprintTicketOf parses the stored payload for
 * lines, tenders, change, note and taxes, takes the folio, date, total and payments from the sale
 * record, and the business details from the context. Two helpers convert one line and one tender
 * at a time. Sale and context are only read, and no state is kept between reprints.
 */
#include "ui/after_sale/sale_reprint.h"

#include "domain/base/json.h"
#include "domain/base/money.h"
#include "domain/events/sale_recorded.h"
#include "ticket/discount_summary.h"
#include "ticket/ticket.h"

namespace {

ReceiptPayment reprintTenderOf(const SaleRecordedPayment &payment)
{
    ReceiptPayment tender;
    // A payment stored without a method is printed as cash.
    tender.method = payment.method.value_or(QStringLiteral("cash"));
    // What the customer handed over, not what the sale kept: the change is printed apart.
    tender.amount = payment.tendered.value_or(payment.amount);
    tender.currency = payment.currency;
    tender.foreignAmount = payment.amountInCurrency;
    // A payment that names a currency but stores no amount in it falls back to what was tendered;
    // if that is missing too, the foreign amount stays empty.
    if (!tender.foreignAmount && tender.currency) {
        tender.foreignAmount = payment.tendered;
    }
    tender.exchangeRate = payment.exchangeRate;
    return tender;
}

ReceiptLine reprintLineOf(const SaleRecordedLine &line, const ReprintContext &context, qint64 ticketDiscount)
{
    ReceiptLine printed;
    printed.description = line.description.value_or(QString());
    const QString productId = line.productId.value_or(QString());
    // The lookup may be unset and the line may carry no product id; in both cases the unit is none
    // and the quantity prints as a count.
    const std::optional<QString> unit =
        context.unitOf && !productId.isEmpty() ? context.unitOf(productId) : std::optional<QString>();
    // An empty optional compares unequal to both texts, so the unit is dereferenced below only
    // when it holds a value.
    const bool measured = unit == QStringLiteral("kg") || unit == QStringLiteral("liter");
    printed.quantity = measured ? QString::number(line.quantity, 'f', 3) + QLatin1Char(' ') + *unit
                                : QString::number(roundToInt64(line.quantity));
    printed.unitPrice = line.unitPrice;
    printed.lineTotal = roundToInt64(static_cast<double>(printed.unitPrice) * line.quantity);
    // Each adjustment carries the total left after it, not the amount taken off: a line of 10000
    // with a promotion of 1000 and a manual discount of 500 prints 9000, then 8500.
    if (line.splitDiscounts) {
        qint64 running = printed.lineTotal;
        if (line.promotion && line.promotionDiscount >= 1) {
            running -= line.promotionDiscount;
            printed.adjustments.push_back({*line.promotion, running});
        }
        if (line.manualDiscount > 0) {
            running -= line.manualDiscount;
            printed.adjustments.push_back({line.discountLabel
                                               ? QStringLiteral("Descuento ") + *line.discountLabel
                                               : QStringLiteral("Descuento"),
                                           running});
        }
    } else if (line.discount > 0 && ticketDiscount <= 0) {
        // Without the split there is one discount, named after its promotion if it has one. It is
        // left off the line when the sale has a ticket discount.
        printed.adjustments.push_back(
            {line.promotion.value_or(QStringLiteral("Descuento")), printed.lineTotal - line.discount});
    }
    return printed;
}

} // namespace

QString reprintFolioOf(const SaleRecord &sale)
{
    // A completed sale breaks out to the bare receipt number at the end; the other states return
    // with their suffix.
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
    // A payload that is not a JSON object is replaced by an empty one, so the parser is handed an
    // object in either case.
    const SaleRecorded recorded =
        SaleRecorded::fromJson(sale.payload.is_object() ? sale.payload : Json::object());
    Ticket ticket;
    ticket.businessName = context.businessName;
    ticket.folio = reprintFolioOf(sale);
    ticket.date = sale.occurredAt;
    for (const SaleRecordedLine &line : recorded.lines()) {
        ticket.lines.push_back(reprintLineOf(line, context, sale.ticketDiscount));
    }
    ticket.total = sale.total;
    for (const SalePaymentRecord &payment : sale.payments) {
        Payment printed;
        printed.method = payment.method;
        printed.amount = payment.amount;
        printed.reference = payment.reference;
        ticket.payments.push_back(printed);
    }
    ticket.change = recorded.change();
    ticket.note = recorded.note();
    ticket.taxBreakdown = recorded.taxBreakdown();
    ticket.showBreakdownOnReceipt = context.showTaxBreakdown;
    // Without tenders of its own the receipt prints the sale's payments, which the history read
    // from the same list.
    const std::vector<SaleRecordedPayment> tenders = recorded.payments();
    if (!tenders.empty()) {
        // The optional must hold a list before the loop can add to it; it stays empty when the
        // payload has no payments.
        ticket.tenders.emplace();
        for (const SaleRecordedPayment &tender : tenders) {
            ticket.tenders->push_back(reprintTenderOf(tender));
        }
    }
    ticket.adjustments = receiptAdjustmentsFrom(discountSummaryRowsFromPayload(recorded.toJson()));
    // A cancelled sale can no longer be invoiced; the legend names the bare receipt number.
    if (!sale.voidedAt && context.invoiceLegend) {
        // QString::replace edits in place, so it works on a copy and the legend in the context
        // keeps its placeholder for the next reprint.
        ticket.ticketLegend =
            QString(*context.invoiceLegend).replace(QStringLiteral("{folio}"), sale.receiptNumber);
    }
    ticket.profile = context.profile;
    return ticket;
}
