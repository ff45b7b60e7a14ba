#pragma once

#include "domain/base/json.h"
#include "domain/sale/payment.h"
#include "domain/sale/tax_breakdown.h"

#include <QString>

#include <optional>
#include <vector>

// One line of a sale about to be recorded, in the figures its payload holds.
struct SaleRecordedLineDraft
{
    QString productId;
    QString description;
    double quantity = 0;
    qint64 unitPrice = 0;
    qint64 unitCost = 0;
    // Every discount the line takes: promotion, manual and its share of the ticket discount.
    qint64 discount = 0;
    qint64 tax = 0;
    std::optional<QString> promotion{};
    qint64 promotionDiscount = 0;
    qint64 manualDiscount = 0;
    qint64 ticketDiscountShare = 0;
    // Only written with a manual discount.
    std::optional<QString> discountLabel{};
    // Absent until the recording step has taxed the line.
    std::optional<qint64> taxRate{};
    bool taxExempt = false;
    // A price changed while the sale was held: what it was and who changed it.
    std::optional<qint64> originalUnitPrice{};
    std::optional<QString> priceChangedBy{};
};

// A sale about to be recorded. Zero amounts and absent values are left out of the payload, except
// the ones every reader expects ("tax", "taxTotal", "discount", "unitCost").
struct SaleRecordedDraft
{
    QString receiptNumber;
    std::optional<QString> shiftId{};
    std::optional<QString> customerId{};
    std::vector<SaleRecordedLineDraft> lines{};
    std::vector<Payment> payments{};
    qint64 total = 0;
    qint64 taxTotal = 0;
    qint64 ticketDiscount = 0;
    // Only written with a ticket discount.
    std::optional<QString> ticketDiscountLabel{};
    qint64 rounding = 0;
    qint64 change = 0;
    std::optional<QString> note{};
    std::optional<QString> cashierId{};
    std::optional<QString> cashierName{};
    // Written last, and only when it has a group.
    TaxBreakdown taxBreakdown{};
};

// The "sale.recorded" payload: the form every other register, the server, reports and refunds read,
// so its keys keep their order.
Json saleRecordedPayload(const SaleRecordedDraft &sale);
// One tender as the sale payload holds it; a tender in the primary currency names no currency.
Json saleRecordedPaymentJson(const Payment &payment);
