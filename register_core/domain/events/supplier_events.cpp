/*
 * Converts suppliers, purchase orders, deliveries and supplier payments into event payloads and
 * back. The writers leave out the key of an optional value that is missing, and the readers turn a
 * missing optional key into an empty optional, so absence survives the round trip. Writers and
 * readers share nothing but the key names, so a key renamed on one side has to be renamed on the
 * other, and payloads already recorded keep the old name. Required keys go through the strict
 * readers, which throw, while the rest go through lenient ones.
 */
#include "domain/events/supplier_events.h"

#include "domain/base/iso_date.h"
#include "domain/events/payload_values.h"

// The contact, phone and notes are only tested for content and then written as they stand; the
// e-mail alone loses its surrounding blanks.
Json supplierSavedPayload(const Supplier &supplier)
{
    Json payload{{"supplierId", supplier.id.toStdString()}, {"name", supplier.name.toStdString()}};
    if (Supplier::has(supplier.contact)) {
        payload["contact"] = supplier.contact->toStdString();
    }
    if (Supplier::has(supplier.phone)) {
        payload["phone"] = supplier.phone->toStdString();
    }
    if (Supplier::has(supplier.notes)) {
        payload["notes"] = supplier.notes->toStdString();
    }
    if (Supplier::has(supplier.email)) {
        payload["email"] = supplier.email->trimmed().toStdString();
    }
    // An empty schedule gets no key, and the reader then keeps the default-constructed one.
    if (!supplier.schedule.isEmpty()) {
        payload["schedule"] = supplier.schedule.toJson();
    }
    // Starts as an array, so that a supplier without products is written with an empty list
    // instead of null, which the reader would skip.
    Json products = Json::array();
    for (const QString &productId : supplier.productIds) {
        products.push_back(productId.toStdString());
    }
    payload["productIds"] = std::move(products);
    payload["active"] = supplier.active;
    return payload;
}

Supplier supplierSavedFromJson(const Json &payload)
{
    Supplier supplier;
    supplier.id = jsonString(payload, "supplierId");
    supplier.name = jsonString(payload, "name");
    supplier.contact = jsonOptionalString(payload, "contact");
    supplier.phone = jsonOptionalString(payload, "phone");
    supplier.notes = jsonOptionalString(payload, "notes");
    supplier.email = jsonOptionalString(payload, "email");
    const auto schedule = payload.find("schedule");
    // The type is checked before parsing, so a null or a text under this key leaves the default
    // schedule instead of reaching VisitSchedule::fromJson.
    if (schedule != payload.end() && schedule->is_object()) {
        supplier.schedule = VisitSchedule::fromJson(*schedule);
    }
    const auto products = payload.find("productIds");
    if (products != payload.end() && products->is_array()) {
        // The list as a whole is optional, but its entries are not skipped one by one: each is
        // converted under the list's key, as an element has no key of its own.
        for (const Json &id : *products) {
            supplier.productIds.append(jsonAsString(id, "productIds"));
        }
    }
    // A payload without the key counts as active, so only an explicit false deactivates the
    // supplier.
    supplier.active = jsonOptionalBool(payload, "active").value_or(true);
    return supplier;
}

Json purchaseOrderSavedPayload(const PurchaseOrder &order, std::optional<PurchaseOrderStatus> statusAs,
                               std::optional<PurchaseOrderChannel> sentViaAs,
                               const std::optional<QString> &sentToAs)
{
    Json lineList = Json::array();
    for (const PurchaseOrderLine &line : order.lines) {
        lineList.push_back(Json{{"productId", line.productId.toStdString()},
                                {"description", line.description.toStdString()},
                                {"quantity", line.quantity},
                                {"unitCost", line.unitCost}});
    }
    Json payload{{"purchaseOrderId", order.id.toStdString()},
                 {"supplierId", order.supplierId.toStdString()},
                 {"number", order.number.toStdString()},
                 {"lines", std::move(lineList)},
                 {"status", purchaseOrderStatusKey(statusAs.value_or(order.status)).toStdString()}};
    // When neither the argument nor the order has a channel, the key is left out.
    if (const auto channel = sentViaAs ? sentViaAs : order.sentVia) {
        payload["sentVia"] = purchaseOrderChannelKey(*channel).toStdString();
    }
    // The fallback looks at whether an argument was given, not at its content. An empty text given
    // here therefore hides the order's own recipient, and no key is written.
    if (const auto to = sentToAs ? sentToAs : order.sentTo; to && !to->isEmpty()) {
        payload["sentTo"] = to->toStdString();
    }
    if (order.expectedOn) {
        payload["expectedOn"] = isoDate(*order.expectedOn).toStdString();
    }
    if (order.note && !order.note->isEmpty()) {
        payload["note"] = order.note->toStdString();
    }
    return payload;
}

// The total comes from the draft, while the paid amount is the caller's and is not compared with
// it here.
Json supplierDeliveryPayload(const DeliveryDraft &draft, const QString &deliveryId,
                             SupplierPaymentMethod method, qint64 paidAmount)
{
    Json lineList = Json::array();
    for (const SupplierDeliveryLine &line : draft.lines()) {
        lineList.push_back(line.toJson());
    }
    Json payload{{"deliveryId", deliveryId.toStdString()},
                 {"supplierId", draft.supplierId().toStdString()},
                 {"lines", std::move(lineList)},
                 {"total", draft.total()},
                 {"paidAmount", paidAmount}};
    // With nothing paid the method argument is ignored, so the reader's paymentMethod stays empty
    // for a delivery left wholly unpaid.
    if (paidAmount > 0) {
        payload["paymentMethod"] = supplierPaymentMethodKey(method).toStdString();
    }
    // Trimming serves only the test: " A-12 " is written with its blanks, and a reference of
    // blanks alone is left out.
    if (draft.reference() && !draft.reference()->trimmed().isEmpty()) {
        payload["reference"] = draft.reference()->toStdString();
    }
    return payload;
}

// The status, channel and date stay as text and are not turned into enums or dates, so a key this
// program does not know cannot make the reading fail.
PurchaseOrderSavedReading PurchaseOrderSavedReading::fromJson(const Json &payload)
{
    PurchaseOrderSavedReading order;
    order.purchaseOrderId = jsonString(payload, "purchaseOrderId");
    for (const Json &line : jsonArray(payload, "lines")) {
        // The braces fill PurchaseOrderSavedLine by position. Reordering its members would swap
        // the product and the description without a compile error, as both are texts. The quantity
        // keeps its fraction; the unit cost becomes a whole number.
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
    // The lines are parsed before the delivery and supplier ids, so when several required keys are
    // bad, the error names the one in the lines.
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

Json SupplierPayment::toJson() const
{
    Json payload{
        {"supplierId", supplierId.toStdString()}, {"amount", amount}, {"method", method.toStdString()}};
    if (reference) {
        payload["reference"] = reference->toStdString();
    }
    // Without this link the key is absent, and fromJson gives back an empty optional.
    if (cashMovementEventId) {
        payload["cashMovementEventId"] = cashMovementEventId->toStdString();
    }
    return payload;
}

SupplierPayment SupplierPayment::fromJson(const Json &payload)
{
    // Filled by position, so this order must follow the members of the struct. A missing method
    // becomes a null text instead of an error.
    return {jsonString(payload, "supplierId"), payloadInt(payload, "amount"),
            payloadString(payload, "method").value_or(QString()), payloadString(payload, "reference"),
            payloadString(payload, "cashMovementEventId")};
}
