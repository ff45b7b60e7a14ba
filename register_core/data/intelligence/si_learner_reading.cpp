/*
 * Tallies what the owner decided on suggestions, by insight kind, together with whether the
 * measured approvals turned out well. One query reads the decisions of the window, joined with
 * their measurements when that table exists, and each row is added to the record of its kind.
 * SQLite errors do not leave: the learner returned then holds what had been counted so far.
 */
#include "data/intelligence/si_learner_reading.h"

#include "domain/base/timestamp.h"

#include <QDate>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <string>

namespace {

constexpr qint64 learningDays = 180;

// Without any measurement yet the decisions alone still teach.
const char *const withMeasurements = "SELECT d.key, d.insight, d.decision, m.conclusive, m.value\n"
                                     "FROM si_decisions d LEFT JOIN si_measurements m ON m.key = d.key\n"
                                     "WHERE rtrim(d.decided_at, 'Z') >= rtrim(?, 'Z')";
const char *const decisionsOnly = "SELECT d.key, d.insight, d.decision, NULL, NULL\n"
                                  "FROM si_decisions d\n"
                                  "WHERE rtrim(d.decided_at, 'Z') >= rtrim(?, 'Z')";

// Decisions stored before the insight kind travelled with them: the key's prefix names it.
std::string kindOfRow(const SQLite::Column &insight, const std::string &key)
{
    if (!insight.isNull()) {
        return insight.getString();
    }
    // A key such as "markdown:42" gives "markdown"; one without a colon is taken whole.
    return key.substr(0, key.find(':'));
}

void count(SiKindRecord &record, const SQLite::Statement &row)
{
    // Whatever is not exactly "approved" counts as dismissed.
    if (row.getColumn(2).getString() != "approved") {
        ++record.dismissed;
        return;
    }
    ++record.approved;
    // A missing or inconclusive measurement leaves the approval neither good nor bad; a conclusive
    // value of exactly 0 counts as bad.
    if (!row.getColumn(3).isNull() && row.getColumn(3).getInt() == 1) {
        if (row.getColumn(4).getDouble() > 0) {
            ++record.provenGood;
        } else {
            ++record.provenBad;
        }
    }
}

} // namespace

SiSuggestionLearner readSuggestionLearner(SQLite::Database &connection, const QDateTime &now)
{
    SiSuggestionLearner learner;
    // Set before the queries, so that a learner without records still carries its day, counted
    // from 1970-01-01.
    learner.day = QDate(1970, 1, 1).daysTo(now.date());
    const Timestamp since = Timestamp::fromDateTime(now).plusDays(-learningDays);
    std::optional<SQLite::Statement> query;
    try {
        query.emplace(connection,
                      connection.tableExists("si_measurements") ? withMeasurements : decisionsOnly);
        query->bind(1, since.toIso().toStdString());
    } catch (const SQLite::Exception &) {
        return learner;
    }
    try {
        while (query->executeStep()) {
            count(learner.kinds[kindOfRow(query->getColumn(1), query->getColumn(0).getString())], *query);
        }
    } catch (const SQLite::Exception &) {
        // The counts made so far still rank better than none.
    }
    return learner;
}
