#pragma once

#include <string>

namespace SQLite {
class Database;
}

// One row per recorded sale of the sales history, in the order of its stored time without the
// trailing 'Z' (sort_time), then its stored time and its row of the history, with its id and, in
// `lines`, the sale's line objects with a text product id as the register's payload reader reads
// them, in their order: per line its place in the list, whether a promotion priced it, its
// quantity, unit price and discount (a whole number as its digits, any other number as its JSON
// text, "0" for anything else) and its product id, the fields split by character 31 and the lines
// by character 30 (no text of a payload without escapes holds either). `lines` is NULL for a sale
// whose text SQLite might read otherwise than that reader: it does not parse, carries an escape,
// names "lines" twice or repeats a member of a line that is read; its payload has to be read. Triggers keep
// the rows in step with the history; a table made anew, or one whose history was made anew without its
// triggers, is filled from the sales already stored. Safe to repeat.
void migrateSaleLineTerms(SQLite::Database &connection);

// What the history's insert trigger writes for the sales copied into it, as one statement over every
// history row past a rowid (bound as ?1), in the history's order.
std::string lineTermsPastRow();

// The separators of `lines`.
constexpr char saleLineTermsFieldEnd = '\x1f';
constexpr char saleLineTermsLineEnd = '\x1e';
