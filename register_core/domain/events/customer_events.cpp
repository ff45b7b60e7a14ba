/*
 * Writes a customer's master data as an event payload and reads it back, strict on the id and name
 * and lenient on the rest. The balance is not written, so a reader cannot take it from here.
 */
#include "domain/events/customer_events.h"

#include "domain/events/payload_values.h"

Json customerSavedPayload(const Customer &customer)
{
    // Stricter than the isEmpty() tests below: a name part of blanks is left out, while a phone of
    // blanks is written.
    const auto notBlank = [](const std::optional<QString> &text) {
        return text && !text->trimmed().isEmpty();
    };
    Json payload{{"customerId", customer.id.toStdString()}, {"name", customer.name.toStdString()}};
    if (notBlank(customer.givenNames)) {
        payload["givenNames"] = customer.givenNames->trimmed().toStdString();
    }
    if (notBlank(customer.surnames)) {
        payload["surnames"] = customer.surnames->trimmed().toStdString();
    }
    if (customer.phone && !customer.phone->isEmpty()) {
        payload["phone"] = customer.phone->toStdString();
    }
    // Written even at 0, so a limit taken away is stated in the payload.
    payload["creditLimit"] = customer.creditLimit;
    if (customer.taxId && !customer.taxId->isEmpty()) {
        payload["taxId"] = customer.taxId->toStdString();
    }
    return payload;
}

CustomerSavedReading CustomerSavedReading::fromJson(const Json &payload)
{
    CustomerSavedReading customer;
    customer.customerId = jsonString(payload, "customerId");
    customer.name = jsonString(payload, "name");
    customer.givenNames = payloadText(payload, "givenNames");
    customer.surnames = payloadText(payload, "surnames");
    customer.phone = payloadText(payload, "phone");
    customer.taxId = payloadText(payload, "taxId");
    customer.creditLimit = payloadInt(payload, "creditLimit");
    return customer;
}
