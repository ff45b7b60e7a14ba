#pragma once

#include <string>
#include <vector>

namespace SQLite {
class Database;
}

// One row per recorded sale in `events` and one per sale in the sales history (the branch's
// registers, this one's own sales included), with the figures a dashboard reads of every sale
// (total, cost of its lines, cashier's name and id) taken out of its payload once, when the row is
// written. Beside it, one row per line and one per payment of those sales, with what the dashboard
// reads of each. Triggers keep each table's rows in step with it; a payload that is not a JSON map
// gives no row. Safe to repeat; a table made anew is filled from the sales already stored.
// A sale recorded here is summarised after its commit (`eventSummariesPastMark`), the history's and
// every change or removal by the triggers.
void migrateSaleSummaries(SQLite::Database &connection);

// The statements that summarise the sales of `events` past a rowid (bound as ?1) up to another
// (?2): their lines, their payments, then their rows. A sale summarised already is left as it is.
std::vector<std::string> eventSummariesPastMark();

// What the history's insert triggers write for the sales copied into it, as statements over every
// history row past a rowid (bound as ?1), each taking the rows and their lines one after another in
// the order the triggers meet them: the sales' rows, their lines, their payments.
std::vector<std::string> historySummariesPastRow();
