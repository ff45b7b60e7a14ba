#pragma once

struct SiDemandForecast;

// Whether every figure of the forecast is finite and in its range (a positive units per ticket,
// nothing negative), so that no count or amount derived from it can come from NaN or infinity.
bool isSoundForecast(const SiDemandForecast &forecast);
