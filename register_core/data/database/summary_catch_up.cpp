#include "data/database/summary_catch_up.h"

#include "data/database/sale_summaries.h"
#include "data/database/scoped_savepoint.h"
#include "data/reports/sale_product_index.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cstdint>

namespace {

const char *const marks = "SELECT coalesce((SELECT max(rowid) FROM events), 0),"
                          " coalesce((SELECT last_event_rowid FROM si_history_checked WHERE id = 1), 0)";

// The type is compared as "+type" so that the events are read from the mark on by rowid: the
// planner would otherwise walk the type index through every sale ever recorded.
const char *const copyToHistory = R"sql(
INSERT OR IGNORE INTO si_history (id, type, register_id, user_id, occurred_at, payload)
SELECT id, type, register_id, user_id, occurred_at, payload FROM events
WHERE rowid > ?1
  AND +type IN ('sale.recorded', 'sale.voided', 'shift.closed', 'supplier.delivery')
  AND NOT EXISTS (SELECT 1 FROM si_history WHERE si_history.id = events.id))sql";

const char *const moveTheMark = R"sql(
INSERT INTO si_history_checked (id, last_event_rowid) VALUES (1, ?1)
ON CONFLICT (id) DO UPDATE SET last_event_rowid = max(last_event_rowid, excluded.last_event_rowid))sql";

// Each sale's own rows first, then its copy in the history: the dashboard's sums count a sale of
// this register from its own row and pass over the copy.
std::vector<std::string> stepsPastTheMark()
{
    std::vector<std::string> steps = eventSummariesPastMark();
    steps.push_back(saleProductPairsPastMark());
    steps.emplace_back(copyToHistory);
    return steps;
}

} // namespace

SummaryCatchUp::SummaryCatchUp(SQLite::Database &connection)
    : _connection(connection)
    , _statements(connection)
    , _steps(stepsPastTheMark())
{
}

void SummaryCatchUp::catchUp()
{
    std::int64_t last = 0;
    std::int64_t mark = 0;
    {
        SQLite::Statement &read = _statements.prepared(marks);
        ResetOnExit reset(read);
        if (!read.executeStep()) {
            return;
        }
        last = read.getColumn(0).getInt64();
        mark = read.getColumn(1).getInt64();
    }
    if (last <= mark) {
        return;
    }
    // Committed durably on its own, although a power cut would only take the mark back with it: a
    // commit that does not wait for the disk leaves its pages for the next durable commit to flush,
    // which is the next sale's, and the cashier would wait for the summaries of the last one.
    ScopedSavepoint savepoint(_statements, "summary_catch_up");
    for (const std::string &sql : _steps) {
        // The steps stay put for this object's life: found again by their address, not their text.
        SQLite::Statement &step = _statements.prepared(sql.c_str());
        ResetOnExit reset(step);
        step.bind(1, mark);
        step.exec();
    }
    SQLite::Statement &move = _statements.prepared(moveTheMark);
    ResetOnExit reset(move);
    move.bind(1, last);
    move.exec();
    savepoint.release();
}

void catchUpSummaries(SQLite::Database &connection)
{
    SummaryCatchUp(connection).catchUp();
}

void lowerSummaryMarkAfterPurge(SQLite::Database &connection)
{
    connection.exec("UPDATE si_history_checked SET last_event_rowid = min(last_event_rowid,"
                    " coalesce((SELECT max(rowid) FROM events), 0))");
}
