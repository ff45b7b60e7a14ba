/*
 * Converts a department to its saved-event payload and back, both directions using the same four
 * keys.
 */
#include "domain/events/department_events.h"

Json departmentSavedPayload(const Department &department)
{
    Json payload = Json::object();
    payload["departmentId"] = jsonValue(department.id);
    payload["name"] = jsonValue(department.name);
    payload["active"] = department.active;
    payload["marginPercent"] = department.marginPercent ? Json(*department.marginPercent) : Json(nullptr);
    return payload;
}

Department departmentSavedFromJson(const Json &payload)
{
    Department department;
    department.id = jsonString(payload, "departmentId");
    // Trimming happens on reading alone, so a name written with outer spaces comes back shorter
    // than it went out.
    department.name = jsonString(payload, "name").trimmed();
    department.active = jsonOptionalBool(payload, "active").value_or(true);
    department.marginPercent = jsonOptionalTruncated(payload, "marginPercent");
    return department;
}
