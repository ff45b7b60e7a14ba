#pragma once

#include <span>

// An event type counted as the use of a module of the report.
struct TelemetryModule
{
    const char *eventType;
    const char *module;
};

// In the report's order; several types may count for one module.
std::span<const TelemetryModule> telemetryModules();
