#pragma once

#include "domain/base/timestamp.h"

#include <QString>

#include <optional>
#include <vector>

enum class SupplierPaymentMethod {
    cash,
    transfer,
    check,
    card,
};

QString supplierPaymentMethodKey(SupplierPaymentMethod method);
// A key that names no method reads as cash.
SupplierPaymentMethod supplierPaymentMethodFromKey(const QString &key);
QString supplierPaymentMethodLabel(SupplierPaymentMethod method);

enum class SupplierMovementKind {
    delivery,
    payment,
};

// One row of a supplier's account.
struct SupplierMovement
{
    SupplierMovementKind kind = SupplierMovementKind::delivery;
    Timestamp occurredAt;
    qint64 amount = 0; // a delivery's total or a payment's amount
    qint64 paid = 0;   // paid on receipt; a payment is paid in full
    // A delivery's note reference, or the label of a payment's method.
    std::optional<QString> reference;
};

// The latest price of a product at one supplier.
struct SupplierPriceQuote
{
    QString supplierId;
    QString supplierName;
    qint64 unitCost = 0;
    Timestamp occurredAt;
};

// One past purchase of a product.
struct PurchasePrice
{
    QString supplierId;
    QString supplierName;
    Timestamp occurredAt;
    double quantity = 0;
    qint64 unitCost = 0;
};

// A product that has fallen below its minimum stock and how much to order of it.
struct SuggestedPurchase
{
    QString productId;
    QString description;
    double onHand = 0;
    double minStock = 0;
    qint64 quantity = 0;
    qint64 unitCost = 0;
    std::optional<QString> supplierId;
    std::optional<QString> supplierName;
};

// The shopping list of one supplier.
struct ShoppingListGroup
{
    std::optional<QString> supplierId; // absent for products without a supplier
    QString supplierName;
    std::vector<SuggestedPurchase> suggestions;

    static QString noSupplierName() { return QStringLiteral("Sin proveedor asignado"); }
};
