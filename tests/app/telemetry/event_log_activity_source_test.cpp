/*
 * Checks which rows of the events table come back as activity, using an in-memory database filled
 * row by row. Source, type and time each have to fit.
 */
#include "telemetry/event_log_activity_source.h"

#include "data/database/app_database.h"
#include "support/qt_printers.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

// Binds only the columns the filter and the result depend on; the others are the same for each
// row.
void insertEvent(SQLite::Database &db, const char *id, const char *type, const char *source, const char *at)
{
    SQLite::Statement insert(
        db, "INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, "
            "source, sequence, occurred_at, payload) VALUES (?, ?, 'o', 'b', 'r', 'u', ?, 1, ?, '{}')");
    insert.bind(1, id);
    insert.bind(2, type);
    insert.bind(3, source);
    insert.bind(4, at);
    insert.exec();
}

} // namespace

TEST(EventLogActivitySource, readsOnlyThisRegistersCountedEventsSinceTheTime)
{
    AppDatabase database = AppDatabase::inMemory();
    SQLite::Database &db = database.connection();
    // Rows 1 and 4 are expected back. Row 2 has another source, row 3 a type that is not counted,
    // and row 5 lies on the day before the start.
    insertEvent(db, "1", "sale.recorded", "register", "2026-12-13T10:00:00.000Z");
    insertEvent(db, "2", "sale.recorded", "cloud", "2026-12-13T11:00:00.000Z");
    insertEvent(db, "3", "cashier.saved", "register", "2026-12-13T12:00:00.000Z");
    insertEvent(db, "4", "invoice.requested", "register", "2026-12-13T13:00:00.000Z");
    insertEvent(db, "5", "kit.saved", "register", "2026-12-12T13:00:00.000Z");

    EventLogActivitySource source(db);
    const std::vector<ActivityEvent> events =
        source.since(Timestamp::parseIso(QStringLiteral("2026-12-13T00:00:00Z")));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, QStringLiteral("sale.recorded"));
    EXPECT_EQ(events[0].occurredAt, Timestamp::parseIso(QStringLiteral("2026-12-13T10:00:00Z")));
    EXPECT_EQ(events[1].type, QStringLiteral("invoice.requested"));
    // Pins the size of the list, so adding or removing a counted type means changing this number
    // too.
    EXPECT_EQ(EventLogActivitySource::countedTypes().size(), 17);
}
