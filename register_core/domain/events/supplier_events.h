#pragma once

#include "domain/base/json.h"
#include "domain/suppliers/purchase_order.h"
#include "domain/suppliers/supplier.h"
#include "domain/suppliers/supplier_delivery.h"
#include "domain/suppliers/supplier_types.h"

#include <QString>

#include <optional>
#include <vector>

// The "supplier.saved" payload: blank texts are left out, the e-mail is trimmed, the products and
// whether it is active are always written.
Json supplierSavedPayload(const Supplier &supplier);
// A "supplier.saved" payload as the supplier store reads it: the id and the name are required and
// the other texts must be text when present (TypeError naming the key); a schedule that is not an
// object and products that are not a list are left out; active unless it says otherwise.
Supplier supplierSavedFromJson(const Json &payload);

// The "purchase_order.saved" payload; a value given here stands in for the order's own.
Json purchaseOrderSavedPayload(const PurchaseOrder &order,
                               std::optional<PurchaseOrderStatus> statusAs = std::nullopt,
                               std::optional<PurchaseOrderChannel> sentViaAs = std::nullopt,
                               const std::optional<QString> &sentToAs = std::nullopt);

// One line of a "purchase_order.saved" payload.
struct PurchaseOrderSavedLine
{
    QString productId;
    QString description;
    double quantity = 0;
    qint64 unitCost = 0;
};

// A saved purchase order as the supplier store reads it. The id and the lines are required: a
// missing one, or a line without its product, description or quantity, throws TypeError naming the
// key. The other texts are taken only when they are text.
struct PurchaseOrderSavedReading
{
    QString purchaseOrderId;
    std::optional<QString> supplierId;
    std::optional<QString> number;
    std::optional<QString> status;
    std::optional<QString> sentVia;
    std::optional<QString> sentTo;
    std::optional<QString> expectedOn;
    std::optional<QString> note;
    std::vector<PurchaseOrderSavedLine> lines;

    static PurchaseOrderSavedReading fromJson(const Json &payload);
};

// The "supplier.delivery" payload; the method is written only when something was paid.
Json supplierDeliveryPayload(const DeliveryDraft &draft, const QString &deliveryId,
                             SupplierPaymentMethod method, qint64 paidAmount);

// A "supplier.delivery" payload as the supplier store reads it: the delivery, the supplier and the
// lines are required (TypeError naming the key), amounts are lenient numbers, the other texts are
// taken only when they are text.
struct SupplierDeliveryReading
{
    QString deliveryId;
    QString supplierId;
    qint64 total = 0;
    qint64 paidAmount = 0;
    std::optional<QString> paymentMethod;
    std::optional<QString> reference;
    std::optional<QString> purchaseOrderId;
    std::vector<SupplierDeliveryLine> lines;

    static SupplierDeliveryReading fromJson(const Json &payload);
};

// The "supplier.payment" payload: the reference only when not blank, the drawer's cash movement
// only when the payment left the drawer.
struct SupplierPayment
{
    QString supplierId;
    qint64 amount = 0;
    // The payment method's key, as written; an unknown key is kept for the store to show.
    QString method;
    std::optional<QString> reference;
    std::optional<QString> cashMovementEventId;

    Json toJson() const;
    // The supplier is required (TypeError naming it); the amount is a lenient number, the texts are
    // taken only when they are text.
    static SupplierPayment fromJson(const Json &payload);
};
