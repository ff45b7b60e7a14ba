#include "data/database/summary_catch_up.h"

#include "data/database/sale_line_terms.h"
#include "data/database/sale_summaries.h"
#include "data/database/scoped_savepoint.h"
#include "data/database/supplier_delivery_summaries.h"
#include "data/reports/sale_product_index.h"

#include <QtGlobal>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cstdint>
#include <set>
#include <sqlite3.h>

namespace {

const char *const marks = "SELECT coalesce((SELECT max(rowid) FROM events), 0),"
                          " coalesce((SELECT last_event_rowid FROM si_history_checked WHERE id = 1), 0)";

// The type is compared as "+type" so that the events are read from the mark on by rowid: the
// planner would otherwise walk the type index through every sale ever recorded.
const char *const copyToHistory = R"sql(
INSERT OR IGNORE INTO si_history (id, type, register_id, user_id, occurred_at, payload)
SELECT id, type, register_id, user_id, occurred_at, payload FROM events
WHERE rowid > ?1 AND rowid <= ?2
  AND +type IN ('sale.recorded', 'sale.voided', 'shift.closed', 'supplier.delivery')
  AND NOT EXISTS (SELECT 1 FROM si_history WHERE si_history.id = events.id))sql";

const char *const moveTheMark = R"sql(
INSERT INTO si_history_checked (id, last_event_rowid) VALUES (1, ?1)
ON CONFLICT (id) DO UPDATE SET last_event_rowid = max(last_event_rowid, excluded.last_event_rowid))sql";

// Each sale's own rows first, then its copy in the history (`copyToHistory`): the dashboard's sums
// count a sale of this register from its own row and pass over the copy.
std::vector<std::string> stepsPastTheMark()
{
    std::vector<std::string> steps = eventSummariesPastMark();
    steps.push_back(saleProductPairsPastMark());
    return steps;
}

// The history's insert triggers. Their work for a long stretch of copied rows is done by the
// statements below, which meet the rows and their lines in the triggers' order, so that sums whose
// last digits depend on it come out the same. A file whose history has any other trigger copies
// row by row.
const char *const historyInsertTriggers[] = {"sale_summaries_si_history_in", "sale_parts_si_history_in",
                                             "sale_line_terms_in", "supplier_delivery_lines_summary_in"};
const char *const otherHistoryTriggers[] = {"sale_summaries_si_history_changed",
                                            "sale_summaries_si_history_out",
                                            "sale_parts_si_history_changed",
                                            "sale_parts_si_history_out",
                                            "sale_line_terms_changed",
                                            "sale_line_terms_out",
                                            "supplier_delivery_lines_summary_changed",
                                            "supplier_delivery_lines_summary_out"};

// The copy inserts with OR IGNORE, and the statement that fires a trigger decides how the trigger's
// own statements meet a conflict: run on their own, the triggers' statements take that rule too.
std::string underTheCopysConflictRule(const std::string &statement)
{
    const std::string replace = "INSERT OR REPLACE ";
    Q_ASSERT_X(statement.rfind(replace, 0) == 0, "underTheCopysConflictRule",
               "a trigger's INSERT OR REPLACE");
    return "INSERT OR IGNORE " + statement.substr(replace.size());
}

std::vector<std::string> historyStepsPastRow()
{
    std::vector<std::string> steps = historySummariesPastRow();
    steps.push_back(lineTermsPastRow());
    for (std::string &delivery : deliverySummariesPastRow()) {
        steps.push_back(std::move(delivery));
    }
    for (std::string &step : steps) {
        step = underTheCopysConflictRule(step);
    }
    return steps;
}

// Triggers of the connection off for the length of a scope, its own setting back after it.
// Switching them expires the connection's prepared statements, which prepare again at their next
// use: worth it for a long copy only.
class TriggersOff final
{
public:
    explicit TriggersOff(SQLite::Database &connection)
        : _handle(connection.getHandle())
    {
        sqlite3_db_config(_handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &_were);
        sqlite3_db_config(_handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    }
    ~TriggersOff() { sqlite3_db_config(_handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, _were, nullptr); }
    TriggersOff(const TriggersOff &) = delete;
    TriggersOff &operator=(const TriggersOff &) = delete;

private:
    sqlite3 *_handle;
    int _were = 1;
};

} // namespace

SummaryCatchUp::SummaryCatchUp(SQLite::Database &connection, std::int64_t bulkFrom, std::int64_t stretch)
    : _connection(connection)
    , _statements(connection)
    , _steps(stepsPastTheMark())
    , _bulkFrom(bulkFrom)
    , _stretch(std::max<std::int64_t>(stretch, 1))
{
}

void SummaryCatchUp::catchUp(const Progress &afterStretch)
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
    for (std::int64_t from = mark; from < last;) {
        const std::int64_t upTo = std::min(last, from + _stretch);
        catchUpStretch(from, upTo);
        from = upTo;
        if (afterStretch) {
            afterStretch(from - mark, last - mark);
        }
    }
}

void SummaryCatchUp::catchUpStretch(std::int64_t from, std::int64_t upTo)
{
    // Committed durably on its own, although a power cut would only take the mark back with it: a
    // commit that does not wait for the disk leaves its pages for the next durable commit to flush,
    // which is the next sale's, and the cashier would wait for the summaries of the last one.
    ScopedSavepoint savepoint(_statements, "summary_catch_up");
    for (const std::string &sql : _steps) {
        // The steps stay put for this object's life: found again by their address, not their text.
        run(sql.c_str(), from, upTo);
    }
    if (upTo - from >= _bulkFrom && historyTriggersAreTheKnownOnes()) {
        copyToHistoryInBulk(from, upTo);
    } else {
        run(copyToHistory, from, upTo);
    }
    run(moveTheMark, upTo);
    savepoint.release();
}

void SummaryCatchUp::run(const char *sql, std::int64_t bound)
{
    SQLite::Statement &step = _statements.prepared(sql);
    ResetOnExit reset(step);
    step.bind(1, bound);
    step.exec();
}

void SummaryCatchUp::run(const char *sql, std::int64_t from, std::int64_t upTo)
{
    SQLite::Statement &step = _statements.prepared(sql);
    ResetOnExit reset(step);
    step.bind(1, from);
    step.bind(2, upTo);
    step.exec();
}

bool SummaryCatchUp::historyTriggersAreTheKnownOnes()
{
    std::set<std::string> names;
    {
        SQLite::Statement &query = _statements.prepared(
            "SELECT name FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = 'si_history'");
        ResetOnExit reset(query);
        while (query.executeStep()) {
            names.insert(query.getColumn(0).getString());
        }
    }
    const auto known = [](const std::string &name) {
        return std::find(std::begin(otherHistoryTriggers), std::end(otherHistoryTriggers), name)
               != std::end(otherHistoryTriggers);
    };
    std::size_t inserting = 0;
    for (const std::string &name : names) {
        if (std::find(std::begin(historyInsertTriggers), std::end(historyInsertTriggers), name)
            != std::end(historyInsertTriggers)) {
            ++inserting;
        } else if (!known(name)) {
            return false;
        }
    }
    return inserting == std::size(historyInsertTriggers);
}

// The copy goes in with the triggers off; then their statements summarise every row it added, which
// all come after the history's last row before it.
void SummaryCatchUp::copyToHistoryInBulk(std::int64_t from, std::int64_t upTo)
{
    std::int64_t before = 0;
    {
        SQLite::Statement &last = _statements.prepared("SELECT coalesce(max(rowid), 0) FROM si_history");
        ResetOnExit reset(last);
        if (last.executeStep()) {
            before = last.getColumn(0).getInt64();
        }
    }
    {
        const TriggersOff off(_connection);
        run(copyToHistory, from, upTo);
    }
    if (_historySteps.empty()) {
        _historySteps = historyStepsPastRow();
    }
    for (const std::string &sql : _historySteps) {
        run(sql.c_str(), before);
    }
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
