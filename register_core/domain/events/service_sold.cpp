/*
 * Writes and reads the payload of a service sold for cash, and builds the text that describes its
 * deposit. toJson leaves out the shift and the cash movement when they are absent, and fromJson
 * gives them back as absent. The fixed method key is written but not read back, as the struct has
 * no field for it.
 */
#include "domain/events/service_sold.h"

#include "domain/events/payload_values.h"

QString ServiceSold::depositCounterparty() const
{
    // A description of "Agua" with the reference "123" gives "Agua · 123".
    return description + QStringLiteral(" · ") + reference;
}

Json ServiceSold::toJson() const
{
    Json payload = Json::object();
    payload["operationId"] = operationId.toStdString();
    payload["kind"] = kind.toStdString();
    if (shiftId) {
        payload["shiftId"] = shiftId->toStdString();
    }
    // The substitute is not undone on reading: a sale with an empty provider comes back from
    // fromJson with "unknown".
    payload["provider"] = provider.isEmpty() ? std::string("unknown") : provider.toStdString();
    payload["productCode"] = productCode.toStdString();
    payload["description"] = description.toStdString();
    payload["reference"] = reference.toStdString();
    payload["amount"] = amount;
    payload["customerFee"] = customerFee;
    payload["commission"] = commission;
    payload["authorizationCode"] = authorizationCode.toStdString();
    payload["method"] = "cash";
    if (cashMovementEventId) {
        payload["cashMovementEventId"] = cashMovementEventId->toStdString();
    }
    return payload;
}

ServiceSold ServiceSold::fromJson(const Json &payload)
{
    ServiceSold sold;
    // Required texts fall back to an empty string, so a caller can't tell a missing key from an
    // empty one; shiftId and cashMovementEventId keep that difference.
    sold.operationId = payloadString(payload, "operationId").value_or(QString());
    sold.kind = payloadString(payload, "kind").value_or(QString());
    sold.shiftId = payloadString(payload, "shiftId");
    sold.provider = payloadString(payload, "provider").value_or(QString());
    sold.productCode = payloadString(payload, "productCode").value_or(QString());
    sold.description = payloadString(payload, "description").value_or(QString());
    sold.reference = payloadString(payload, "reference").value_or(QString());
    sold.amount = payloadInt(payload, "amount");
    sold.customerFee = payloadInt(payload, "customerFee");
    sold.commission = payloadInt(payload, "commission");
    sold.authorizationCode = payloadString(payload, "authorizationCode").value_or(QString());
    sold.cashMovementEventId = payloadString(payload, "cashMovementEventId");
    return sold;
}
