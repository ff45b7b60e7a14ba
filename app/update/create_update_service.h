#pragma once

#include "update/update_installer.h"
#include "update/update_service.h"

#include <QUrl>

#include <memory>

class Clock;
class DataLocation;
class PlatformInfo;
class TimerFactory;

// The update service of this run: updates folder in the data folder, the running version from
// the host's product version and this platform's installer. Without a readable version or data
// folder, or without an installer (only the Windows build has one), updates are off. Never throws.
std::unique_ptr<UpdateService> createUpdateService(WindowsUpdateInstaller::BeforeExit beforeExit,
                                                   UpdateService::ErrorReporter reportError,
                                                   const DataLocation &location, const PlatformInfo *platform,
                                                   const QUrl &serverBase, const Clock &clock,
                                                   TimerFactory &timers);
