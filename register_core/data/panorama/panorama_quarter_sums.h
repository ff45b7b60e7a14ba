#pragma once

#include <string>

namespace SQLite {
class Database;
}

// `panorama_quarter_sums`: the sale summaries whose time is in a form the register writes
// ("2026-03-30T10:07:00.000Z", or "2026-03-30T10:07:00.000123Z" when its microseconds are not zero,
// as nearly every sale's are), summed per quarter hour (UTC, keyed by the time's first 14
// characters and the quarter's digit) and cashier's name, with the first sale's time and id
// (`first_key`, the two apart by a space, which sorts before every digit, so the two forms sort by
// time) and the last sale's time. A sale in both `events` and the history counts once, as its own
// event has it; voided sales are still counted (their quarters are read sale by sale). Triggers on
// the summary add a new sale to its sum and sum a quarter again when one of its sales changes or
// goes. Safe to repeat; made anew, it is filled from the summary; sums kept by an older form are
// made anew. Needs the sale summaries.
void migratePanoramaQuarterSums(SQLite::Database &connection);

// SQL that is true where `column` holds a time in a form the register writes, as the quarter sums
// take it.
std::string panoramaWrittenTime(const std::string &column);
