#pragma once

#include <QString>

#include <memory>

class Clock;
class DataLocation;
class PlatformInfo;
class TelemetryService;
class TimerFactory;

// The telemetry service over the data folder (the system's temporary folder when there is
// none), with its opt-in loaded. Never throws.
std::unique_ptr<TelemetryService> createTelemetryService(const DataLocation &location,
                                                         const PlatformInfo *platform,
                                                         const QString &serverBase, const Clock &clock,
                                                         TimerFactory &timers);
