#include "domain/suppliers/supplier.h"

bool Supplier::has(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

Json Supplier::toEventPayload() const
{
    Json payload{{"supplierId", id.toStdString()}, {"name", name.toStdString()}};
    if (has(contact)) {
        payload["contact"] = contact->toStdString();
    }
    if (has(phone)) {
        payload["phone"] = phone->toStdString();
    }
    if (has(notes)) {
        payload["notes"] = notes->toStdString();
    }
    if (has(email)) {
        payload["email"] = email->trimmed().toStdString();
    }
    if (!schedule.isEmpty()) {
        payload["schedule"] = schedule.toJson();
    }
    Json products = Json::array();
    for (const QString &productId : productIds) {
        products.push_back(productId.toStdString());
    }
    payload["productIds"] = std::move(products);
    payload["active"] = active;
    return payload;
}
