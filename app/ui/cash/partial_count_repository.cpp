/*
 * Stores the partial cash counts of a shift in a table of the register's own database and reads
 * them back, newest first. The constructor makes sure that the table exists, so the read and the
 * write can rely on it. Rows are only ever added here, and the amounts stay integers throughout.
 */
#include "ui/cash/partial_count_repository.h"

#include "data/database/app_database.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

PartialCountRepository::PartialCountRepository(AppDatabase &database)
    : _database(database)
{
    // Runs each time a repository is built, so it must tolerate an existing table. Such a table is
    // left as it is, which means that a column added here would not reach it.
    _database.connection().exec("CREATE TABLE IF NOT EXISTS partial_count ("
                                "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "shift_id TEXT NOT NULL, "
                                "counted_at TEXT NOT NULL, "
                                "expected INTEGER NOT NULL, "
                                "counted INTEGER NOT NULL, "
                                "note TEXT)");
}

std::vector<PartialCount> PartialCountRepository::ofShift(const QString &shiftId) const
{
    // Ordered by the growing id and not by counted_at, so a change of the register's clock cannot
    // reorder the counts.
    SQLite::Statement query(_database.connection(),
                            "SELECT shift_id, counted_at, expected, counted, note FROM partial_count "
                            "WHERE shift_id = ? ORDER BY id DESC");
    query.bind(1, shiftId.toStdString());
    std::vector<PartialCount> counts;
    while (query.executeStep()) {
        PartialCount count;
        count.shiftId = QString::fromStdString(query.getColumn(0).getString());
        // A time that does not parse becomes the zero timestamp, so the row and its amounts still
        // appear.
        count.countedAt = Timestamp::tryParseIso(QString::fromStdString(query.getColumn(1).getString()))
                              .value_or(Timestamp::fromMicros(0));
        count.expected = query.getColumn(2).getInt64();
        count.counted = query.getColumn(3).getInt64();
        if (!query.getColumn(4).isNull()) {
            count.note = QString::fromStdString(query.getColumn(4).getString());
        }
        counts.push_back(count);
    }
    return counts;
}

void PartialCountRepository::record(const PartialCount &count)
{
    SQLite::Statement insert(_database.connection(),
                             "INSERT INTO partial_count (shift_id, counted_at, expected, counted, note) "
                             "VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, count.shiftId.toStdString());
    insert.bind(2, count.countedAt.toIso().toStdString());
    insert.bind(3, static_cast<int64_t>(count.expected));
    insert.bind(4, static_cast<int64_t>(count.counted));
    if (count.note) {
        insert.bind(5, count.note->toStdString());
    } else {
        // Binding an index without a value stores NULL, which ofShift() reads back as no note.
        insert.bind(5);
    }
    insert.exec();
}
