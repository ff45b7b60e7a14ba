#pragma once

#include "domain/base/json.h"
#include "domain/catalog/promotion.h"

// The "promotion.saved" payload; a deleted promotion says so, optional fields only when set.
Json promotionSavedPayload(const Promotion &promotion, PromotionDeletion deletion = PromotionDeletion::no);
// Throws TypeError naming a required key that is missing or mistyped. An end date that is not text
// or not a date is absent; hours are held to -1..25 so a bad number cannot overflow.
Promotion promotionSavedFromJson(const Json &payload);
