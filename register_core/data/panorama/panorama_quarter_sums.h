#pragma once

namespace SQLite {
class Database;
}

// `panorama_quarter_sums`: the sale summaries whose time is in the register's written form
// ("2026-03-30T10:07:00.000Z"), summed per quarter hour (UTC, keyed by the time's first 14
// characters and the quarter's digit) and cashier's name, with the times of each sum's first and
// last sale. A sale in both `events` and the history counts once, as its own event has it; voided
// sales are still counted (their quarters are read sale by sale). Triggers on the summary add a
// new sale to its sum and sum a quarter again when one of its sales changes or goes. Safe to
// repeat; made anew, it is filled from the summary. Needs the sale summaries.
void migratePanoramaQuarterSums(SQLite::Database &connection);

// Matches a time in the register's written form, as the quarter sums take it.
inline constexpr char panoramaWrittenTimeGlob[] =
    "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-5][0-9]:[0-5][0-9].[0-9][0-9][0-9]Z'";
