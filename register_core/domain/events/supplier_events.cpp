#include "domain/events/supplier_events.h"

#include "domain/events/payload_values.h"

PurchaseOrderSavedReading PurchaseOrderSavedReading::fromJson(const Json &payload)
{
    PurchaseOrderSavedReading order;
    order.purchaseOrderId = jsonString(payload, "purchaseOrderId");
    for (const Json &line : jsonArray(payload, "lines")) {
        order.lines.push_back({jsonString(line, "productId"), jsonString(line, "description"),
                               jsonNumber(line, "quantity"), jsonTruncated(line, "unitCost")});
    }
    order.supplierId = payloadString(payload, "supplierId");
    order.number = payloadString(payload, "number");
    order.status = payloadString(payload, "status");
    order.sentVia = payloadString(payload, "sentVia");
    order.sentTo = payloadString(payload, "sentTo");
    order.expectedOn = payloadString(payload, "expectedOn");
    order.note = payloadString(payload, "note");
    return order;
}

SupplierDeliveryReading SupplierDeliveryReading::fromJson(const Json &payload)
{
    SupplierDeliveryReading delivery;
    for (const Json &line : jsonArray(payload, "lines")) {
        delivery.lines.push_back(SupplierDeliveryLine::fromJson(line));
    }
    delivery.deliveryId = jsonString(payload, "deliveryId");
    delivery.supplierId = jsonString(payload, "supplierId");
    delivery.total = payloadInt(payload, "total");
    delivery.paidAmount = payloadInt(payload, "paidAmount");
    delivery.paymentMethod = payloadString(payload, "paymentMethod");
    delivery.reference = payloadString(payload, "reference");
    delivery.purchaseOrderId = payloadString(payload, "purchaseOrderId");
    return delivery;
}
