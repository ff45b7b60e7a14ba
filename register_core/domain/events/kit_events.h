#pragma once

#include "domain/base/json.h"
#include "domain/catalog/kit.h"

// The "kit.saved" payload: the kit's product, its components in order and whether it is active.
Json kitSavedPayload(const Kit &kit);
// Throws TypeError naming a required key that is missing or mistyped; absent or null components
// read as none, and the kit is active unless it says otherwise.
Kit kitSavedFromJson(const Json &payload);
