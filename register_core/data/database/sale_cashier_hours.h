#pragma once

namespace SQLite {
class Database;
}

// How many sales of the sales history each cashier made in each UTC hour (hour 'YYYY-MM-DDTHH',
// cashier_id '' for a sale that names none), added up from the sale summaries as their rows come and
// go, so that half a year of sales is counted from a few thousand rows instead of one row a sale.
// Voided sales stay in it, as they stay in the history. Only times in the register's stored form
// that name a real moment are counted: a sale at any other time is left for its reader to take
// from the sale summaries. Safe to repeat; a table made anew, or one whose triggers went with their
// table, is filled from the sales already summarised. Runs after `migrateSaleSummaries`.
void migrateSaleCashierHours(SQLite::Database &connection);
