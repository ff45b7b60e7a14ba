/*
 * Runs one shared test over the forecast's single figures and both factor lists, stopping at the
 * first that fails.
 */
#include "intelligence/si_sound_forecast.h"

#include "intelligence/si_forecast.h"

#include <algorithm>
#include <cmath>

bool isSoundForecast(const SiDemandForecast &forecast)
{
    const auto sound = [](double value) { return std::isfinite(value) && value >= 0.0; };
    // Zero passes the shared test, so units per ticket needs its own check above zero.
    return sound(forecast.level) && sound(forecast.dispersion) && sound(forecast.levelVariance)
           && sound(forecast.unitsPerTicket) && forecast.unitsPerTicket > 0.0
           && std::all_of(forecast.weekdayFactors.begin(), forecast.weekdayFactors.end(), sound)
           && std::all_of(forecast.paydayFactors.begin(), forecast.paydayFactors.end(), sound);
}
