#pragma once

namespace SQLite {
class Database;
}

// The units of each product sold in the sales history on each UTC day (column units) and hour by
// hour (columns h0 to h23), added up from the per-line sale summaries as their rows come and go, so that a
// year of a product's daily sales is read from a few hundred thousand rows instead of every line of every
// sale. Voided sales stay in it, as they stay in the history; times in the register's stored form
// only. Safe to repeat; a table made anew, or one whose triggers went with their table, is filled
// from the lines already summarised. Runs after `migrateSaleSummaries`.
void migrateSaleProductDays(SQLite::Database &connection);

// The column of UTC hour `hour` (0 to 23).
const char *saleProductHourColumn(int hour);
