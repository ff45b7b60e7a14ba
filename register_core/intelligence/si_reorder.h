#pragma once

#include "intelligence/si_insight.h"
#include "intelligence/si_time.h"

#include <optional>
#include <string_view>

class DemandModel;
struct SiDemandForecast;
struct SiKnowledge;
struct SiProduct;
class SiForecaster;

// Orders cover this many days of demand.
inline constexpr int reorderHorizonDays = 9;

// Expected units per day when no forecast exists: the intermittent rate of a product that sells on
// few days, else the daily rate bent by the recent trend.
double forecastRate(const DemandModel &model, std::string_view productId, SiInstant now);

// The order from plain rates, a weekday profile and a normal safety stock; `weekday` is the local
// weekday of now (0 = Sunday).
std::optional<SiReorder> reorderWithoutForecast(const SiProduct &product, const DemandModel &model,
                                                const SiKnowledge &knowledge, SiInstant now, int weekday);

// The order from the product's demand forecast at the calibrated service level.
std::optional<SiReorder> reorderFromForecast(const SiProduct &product, const SiDemandForecast &forecast,
                                             SiForecaster &forecaster, const SiKnowledge &knowledge);
