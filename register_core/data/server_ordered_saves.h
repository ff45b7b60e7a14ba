#pragma once

#include <QString>

class Event;

namespace SQLite {
class Database;
}

// How a definition that any register may save (a kit, a department) converges on every register
// whatever their clocks say. Registers' clocks cannot be trusted to order saves: one running ahead
// would stamp an old save later than a newer one, and a save made here would lose to it. What
// every register agrees on is the order of the server's log, and it follows cause: a save made
// after this register had seen another reached the server after it. So the stored definition is
// the last save applied in log order — a save made here is applied at once and again when it comes
// back with the log — and a save arriving from the log is passed over while this register holds a
// newer save of the same definition that the server has not taken yet, since that one will come
// after it in the log and win everywhere.
//
// True when `event` must be passed over: an unsent save of this register for the same definition
// (the same value at `idPath` of the payload, e.g. "$.productId") is newer than it.
bool supersededByUnsentSave(SQLite::Database &connection, const Event &event, const char *idPath,
                            const QString &definitionId);
