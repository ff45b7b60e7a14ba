#pragma once

#include "data/database/statement_cache.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

// What this register records feeds summaries (the dashboard's rows of each sale, its lines and
// payments, the products each sale carried) and the learning history with the summaries kept from
// it. None of it is part of a sale, so none of it is written inside the recording's commit: it is
// brought up to date after it, from the events past the mark of the last catch-up, and costs nothing
// when nothing new was recorded. Every reader of those tables catches up first.
class SummaryCatchUp final
{
public:
    // How far a catch-up got: events done of all it had to do, after each stretch. It may throw to
    // stop the catch-up there; the stretches done stay, with the mark after them.
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

    // From `bulkFrom` events past the mark on, the history's copy is summarised by statements over
    // all the copied rows instead of by its triggers row by row; both write the same rows.
    // A catch-up goes `stretch` events at a time.
    explicit SummaryCatchUp(SQLite::Database &connection, std::int64_t bulkFrom = 256,
                            std::int64_t stretch = 2000);

    // Summarises and copies the events recorded since the last catch-up and moves the mark on, a
    // stretch at a time, each in one savepoint: a whole business's log caught up at once would hold
    // its every page and sort in memory, and nobody could tell how far it got or stop it.
    void catchUp(const Progress &afterStretch = {});

private:
    void catchUpStretch(std::int64_t from, std::int64_t upTo);
    void run(const char *sql, std::int64_t bound);
    void run(const char *sql, std::int64_t from, std::int64_t upTo);
    bool historyTriggersAreTheKnownOnes();
    void copyToHistoryInBulk(std::int64_t from, std::int64_t upTo);

    SQLite::Database &_connection;
    StatementCache _statements;
    std::vector<std::string> _steps;
    // Made at the first copy in bulk.
    std::vector<std::string> _historySteps;
    std::int64_t _bulkFrom;
    std::int64_t _stretch;
};

// The same with statements prepared for this one call, for readers that hold only the connection.
void catchUpSummaries(SQLite::Database &connection);

// After events were deleted the next ones may take their row numbers again: the mark goes back to
// the last row still there, so that none of them is taken as caught up already.
void lowerSummaryMarkAfterPurge(SQLite::Database &connection);
