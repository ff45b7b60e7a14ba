#pragma once

#include "startup/stored_credentials.h"

#include <QString>
#include <qcoro/qcorotask.h>

class Clock;
class RandomSource;
class TimerFactory;

// Start-up's fetch of a register's history after an enrolment with a server: the database file at
// `databasePath`, when missing or without events, is rebuilt from the server's recovery log before
// the register opens (see bringHistoryFromCloud). A server with nothing for it leaves the file as
// it was. Its failure propagates. `acceptedMissing`: the owner's word to go on without that many of
// the register's operations the server does not hold (see CloudRecovery::acceptMissing).
QCoro::Task<> bringRegisterHistoryFromServer(StoredCredentials credentials, QString databasePath,
                                             qint64 acceptedMissing, TimerFactory &timers, const Clock &clock,
                                             RandomSource &random);
