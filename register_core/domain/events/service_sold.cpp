#include "domain/events/service_sold.h"

Json ServiceSold::toJson() const
{
    Json payload = Json::object();
    payload["operationId"] = operationId.toStdString();
    payload["kind"] = kind.toStdString();
    if (shiftId) {
        payload["shiftId"] = shiftId->toStdString();
    }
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
