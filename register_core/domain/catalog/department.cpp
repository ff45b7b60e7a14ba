/*
 * Writes a department to a JSON payload and reads it back, trimming the name on reading.
 */
#include "domain/catalog/department.h"

Json Department::toPayload() const
{
    Json payload = Json::object();
    payload["departmentId"] = jsonValue(id);
    payload["name"] = jsonValue(name);
    payload["active"] = active;
    // An absent margin is written as an explicit null, so the key is present either way.
    payload["marginPercent"] = marginPercent ? Json(*marginPercent) : Json(nullptr);
    return payload;
}

Department Department::fromPayload(const Json &payload)
{
    Department department;
    department.id = jsonString(payload, "departmentId");
    department.name = jsonString(payload, "name").trimmed();
    // A payload without the flag reads as active.
    department.active = jsonOptionalBool(payload, "active").value_or(true);
    department.marginPercent = jsonOptionalTruncated(payload, "marginPercent");
    return department;
}
