#pragma once

#include "domain/base/json.h"

class ReceiptCounterSqlite;

namespace SQLite {
class Database;
}

// The server's record of this register's progress (the "register" object of a pull reply):
// after a reinstall, receipt numbers and sequence numbers continue past what the server has
// already seen. Never lowers either. A member of the wrong type throws TypeError.
void applyServerProgress(const Json &progress, ReceiptCounterSqlite &receipts, SQLite::Database &connection);
