#pragma once

namespace SQLite {
class Database;
}

// One row per recorded sale of the branch that this register knows, from `events` or from the
// sales history, with the figures a dashboard reads of every sale (total, cost of its lines,
// cashier) taken out of its payload once, when the sale is written. Triggers keep it in step with
// both tables: a sale's row follows its own event while that can be read, else the history's
// copy; a payload that is not a JSON map gives no row. Safe to repeat; a table made anew is
// filled from the sales already stored.
void migrateSaleSummaries(SQLite::Database &connection);
