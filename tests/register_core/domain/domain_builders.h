/*
 * Builds small products, promotions and payments for tests, and captures the key of a TypeError.
 * The functions are inline so that several test sources can include this header without duplicate
 * definitions at link time. Fields not set here keep the defaults of their types.
 */
#pragma once

#include "domain/base/errors.h"
#include "domain/catalog/product.h"
#include "domain/catalog/promotion.h"
#include "domain/sale/payment.h"

#include <QString>

#include <functional>

// Small products and promotions for the pricing tests: only what a case varies is spelled out.
inline Product productOf(const char *id, qint64 price, const char *description = "Producto")
{
    Product product;
    product.id = QString::fromLatin1(id);
    product.code = QStringLiteral("750") + product.id;
    product.description = QString::fromUtf8(description);
    product.price = price;
    // Integer division drops the odd cent: a price of 1005 gives a cost of 502.
    product.cost = price / 2;
    return product;
}

inline Promotion bundleOf(const char *productId, double quantity, qint64 price)
{
    Promotion promotion;
    promotion.id = QStringLiteral("promo-") + QString::fromLatin1(productId);
    promotion.productId = QString::fromLatin1(productId);
    promotion.kind = PromotionKind::bundle;
    promotion.quantity = quantity;
    promotion.price = price;
    return promotion;
}

inline Promotion fromQuantityOf(const char *productId, double quantity, qint64 price)
{
    // Reuses the bundle and changes only its kind, so both promotions for one product share the
    // same id. A test that combines them should set distinct ids.
    Promotion promotion = bundleOf(productId, quantity, price);
    promotion.kind = PromotionKind::fromQuantity;
    return promotion;
}

inline Payment tender(const char *method, qint64 amount)
{
    Payment payment;
    payment.method = QString::fromLatin1(method);
    payment.amount = amount;
    return payment;
}

// The key a TypeError names, or "<no error>" when the call succeeds.
inline QString typeErrorKey(const std::function<void()> &call)
{
    // Only TypeError is caught; any other exception passes through to the calling test.
    try {
        call();
    } catch (const TypeError &error) {
        return error.key();
    }
    return QStringLiteral("<no error>");
}
