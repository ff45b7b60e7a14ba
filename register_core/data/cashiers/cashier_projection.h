#pragma once

class Event;

namespace SQLite {
class Database;
}

// Projects a `cashier.saved` event of any origin into `cashiers`, the last writer winning, then
// keeps the one-owner rule. A PIN changed elsewhere arrives as a verifier only: the person loses
// the local legacy hash and index and waits to be matched. Returns whether the event won. A payload
// without "cashierId", "name" or "createdAt" throws TypeError and changes nothing.
bool projectCashierSaved(SQLite::Database &database, const Event &event);
