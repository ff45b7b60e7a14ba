#pragma once

#include "domain/base/json.h"
#include "domain/catalog/department.h"

// The "department.saved" payload: "marginPercent" is always written, null without a margin.
Json departmentSavedPayload(const Department &department);
// Throws TypeError naming a required key that is missing or mistyped; the name is trimmed, active
// unless it says otherwise, and a margin of any number is truncated to whole percent.
Department departmentSavedFromJson(const Json &payload);
