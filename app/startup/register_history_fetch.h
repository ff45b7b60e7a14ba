#pragma once

#include "startup/stored_credentials.h"

#include <QString>
#include <qcoro/qcorotask.h>

class Clock;
class TimerFactory;

// Start-up's fetch of a register's history after an enrolment with a server: the server's log,
// read through its pull endpoint, gives the database file at `databasePath` the register's past
// events before the register opens (see RegisterHistory). Its failure propagates.
QCoro::Task<> bringRegisterHistoryFromServer(StoredCredentials credentials, QString databasePath,
                                             TimerFactory &timers, const Clock &clock);
