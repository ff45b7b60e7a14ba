/*
 * Turns a sale draft into the JSON payload of its event. saleRecordedPayload sets the keys one
 * after another, hands each line to saleRecordedLineJson and each tender to
 * saleRecordedPaymentJson, and stores the two lists once they are filled. Figures are copied as
 * the draft holds them: nothing is summed, rounded or compared here, so the caller must bring
 * amounts that agree. The order of the assignments is the order of the keys, so moving one changes
 * the payload's form.
 */
#include "domain/events/sale_recorded_writer.h"

namespace {

Json saleRecordedLineJson(const SaleRecordedLineDraft &line)
{
    Json json = Json::object();
    json["productId"] = jsonValue(line.productId);
    json["description"] = jsonValue(line.description);
    json["quantity"] = line.quantity;
    json["unitPrice"] = line.unitPrice;
    json["unitCost"] = line.unitCost;
    json["discount"] = line.discount;
    json["tax"] = line.tax;
    if (line.promotion) {
        json["promotion"] = jsonValue(*line.promotion);
    }
    // The kinds are written only above zero, while discount always holds the draft's whole figure.
    // A draft with discount 500, promotionDiscount 300 and ticketDiscountShare 200 gets those
    // three keys and no manualDiscount.
    if (line.promotionDiscount > 0) {
        json["promotionDiscount"] = line.promotionDiscount;
    }
    if (line.manualDiscount > 0) {
        json["manualDiscount"] = line.manualDiscount;
    }
    if (line.ticketDiscountShare > 0) {
        json["ticketDiscountShare"] = line.ticketDiscountShare;
    }
    if (line.manualDiscount > 0 && line.discountLabel) {
        json["discountLabel"] = jsonValue(*line.discountLabel);
    }
    // Tested for presence, not for value: a rate of 0 is still written, which keeps it apart from
    // a line that has not been taxed.
    if (line.taxRate) {
        json["taxRate"] = *line.taxRate;
    }
    if (line.taxExempt) {
        json["taxExempt"] = true;
    }
    if (line.originalUnitPrice) {
        json["originalUnitPrice"] = *line.originalUnitPrice;
    }
    if (line.priceChangedBy) {
        json["priceChangedBy"] = jsonValue(*line.priceChangedBy);
    }
    return json;
}

} // namespace

Json saleRecordedPaymentJson(const Payment &payment)
{
    Json json = Json::object();
    json["method"] = jsonValue(payment.method);
    json["amount"] = payment.amount;
    json["fee"] = 0;
    if (payment.reference) {
        json["reference"] = jsonValue(*payment.reference);
    }
    if (payment.currency != QLatin1String("MXN")) {
        json["currency"] = jsonValue(payment.currency);
    }
    if (payment.amountInCurrency) {
        json["amountInCurrency"] = *payment.amountInCurrency;
    }
    if (payment.exchangeRate) {
        json["exchangeRate"] = *payment.exchangeRate;
    }
    if (payment.tendered) {
        json["tendered"] = *payment.tendered;
    }
    return json;
}

Json saleRecordedPayload(const SaleRecordedDraft &sale)
{
    Json payload = Json::object();
    payload["receiptNumber"] = jsonValue(sale.receiptNumber);
    if (sale.shiftId) {
        payload["shiftId"] = jsonValue(*sale.shiftId);
    }
    if (sale.customerId) {
        payload["customerId"] = jsonValue(*sale.customerId);
    }
    Json lines = Json::array();
    for (const SaleRecordedLineDraft &line : sale.lines) {
        lines.push_back(saleRecordedLineJson(line));
    }
    payload["lines"] = std::move(lines);
    Json tenders = Json::array();
    for (const Payment &payment : sale.payments) {
        tenders.push_back(saleRecordedPaymentJson(payment));
    }
    payload["payments"] = std::move(tenders);
    payload["total"] = sale.total;
    payload["taxTotal"] = sale.taxTotal;
    if (sale.ticketDiscount > 0) {
        payload["ticketDiscount"] = sale.ticketDiscount;
        if (sale.ticketDiscountLabel) {
            payload["ticketDiscountLabel"] = jsonValue(*sale.ticketDiscountLabel);
        }
    }
    // Tested against zero and not for being positive, because a negative rounding must be kept
    // too: -20 is written here, where the test used for change below would drop it.
    if (sale.rounding != 0) {
        payload["rounding"] = sale.rounding;
    }
    if (sale.change > 0) {
        payload["change"] = sale.change;
    }
    if (sale.note) {
        payload["note"] = jsonValue(*sale.note);
    }
    if (sale.cashierId) {
        payload["cashierId"] = jsonValue(*sale.cashierId);
    }
    if (sale.cashierName) {
        payload["cashierName"] = jsonValue(*sale.cashierName);
    }
    if (!sale.taxBreakdown.groups().empty()) {
        payload["taxBreakdown"] = sale.taxBreakdown.toJson();
    }
    return payload;
}
