/*
 * Builds the JSON of a sale for tests: what saleLine() and salePayment() return is gathered by the
 * caller and handed to salePayload(). Nothing is added up or checked, so the caller must make the
 * total agree with the lines and payments.
 */
#pragma once

#include "domain/base/json.h"

// Small builders of recorded sale payloads, in the shape the checkout writes them.
inline Json saleLine(const char *productId, const char *description, double quantity, qint64 unitPrice,
                     qint64 discount = 0, qint64 unitCost = 0)
{
    return Json{{"productId", productId}, {"description", description}, {"quantity", quantity},
                {"unitPrice", unitPrice}, {"unitCost", unitCost},       {"discount", discount}};
}

inline Json salePayment(const char *method, qint64 amount)
{
    // Currency and fee are fixed here.
    return Json{{"method", method}, {"amount", amount}, {"currency", "MXN"}, {"fee", 0}};
}

inline Json salePayload(const char *receiptNumber, Json lines, Json payments, qint64 total)
{
    return Json{{"receiptNumber", receiptNumber},
                {"lines", std::move(lines)},
                {"payments", std::move(payments)},
                {"total", total}};
}
