#pragma once

class PinHasher;

namespace SQLite {
class Database;
}

// Widens the core `cashiers` table to what the cashier store keeps, and creates the register's
// own PIN index key once. Safe to run at every open.
void migrateCashierSchema(SQLite::Database &database, const PinHasher &hasher);
