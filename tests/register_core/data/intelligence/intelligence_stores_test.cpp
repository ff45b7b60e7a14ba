/*
 * Tests the two stores that keep intelligence data in the register's SQLite database. Events built
 * by TestEvents go in through applyEvent or applyFromBranch, and the results are read back through
 * the store or straight from its tables with scalar and text. The decision tests cover week keys,
 * the rule that a first decision wins, and the upgrade of an older table. The history tests cover
 * which events of a branch are kept and how daily sales are counted. The databases are in memory
 * and made inside the tests, so nothing carries over.
 */
#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_decision_repository.h"
#include "domain/base/timestamp.h"
#include "support/fake_clock.h"
#include "support/test_events.h"

#include <QTimeZone>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

// Returns -1 when the query finds no row, which keeps a missing row apart from a stored 0.
qint64 scalar(AppDatabase &database, const char *sql)
{
    SQLite::Statement query(database.connection(), sql);
    return query.executeStep() ? query.getColumn(0).getInt64() : -1;
}

QString text(AppDatabase &database, const char *sql)
{
    SQLite::Statement query(database.connection(), sql);
    return query.executeStep() ? QString::fromStdString(query.getColumn(0).getString()) : QString();
}

Timestamp at(const char *iso)
{
    return Timestamp::parseIso(QString::fromLatin1(iso));
}

// The body names no kind, so a test that stores it sees the fallback 'other'. Callers add auto or
// remove productId to reach the other cases.
Json decision(const char *key, const char *verdict)
{
    return Json{{"key", key}, {"productId", "p1"}, {"decision", verdict}, {"title", "Pedir chicles"}};
}

} // namespace

TEST(SiDecisionRepositoryTest, weekKeysFollowTheIsoWeekOfTheLocalDate)
{
    struct Row
    {
        QDate date;
        const char *key;
    };
    const Row rows[] = {
        {QDate(2025, 2, 12), "reorder:p1:2025-W07"},
        {QDate(2024, 12, 30), "reorder:p1:2025-W01"}, // Monday of the week that holds 2 January
        {QDate(2021, 1, 3), "reorder:p1:2020-W53"},   // Sunday still in the old year's last week
        {QDate(2026, 12, 31), "reorder:p1:2026-W53"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        // A late local hour must not move the date through a time-zone conversion.
        const QDateTime local(row.date, QTime(23, 30), QTimeZone("America/Mexico_City"));
        // The date must be read as local: 3 January 2021 at 23:30 in Mexico City is 05:30 UTC on
        // Monday the 4th, which would give 2021-W01 instead of 2020-W53.
        EXPECT_EQ(SiDecisionRepository::keyFor(QStringLiteral("reorder"), QStringLiteral("p1"), local),
                  QString::fromLatin1(row.key));
    }
}

TEST(SiDecisionRepositoryTest, theFirstDecisionOfAKeyStaysOnEveryRegister)
{
    AppDatabase database = AppDatabase::inMemory();
    SiDecisionRepository decisions(database);
    TestEvents events;

    Json automatic = decision("k1", "approved");
    automatic["auto"] = true;
    decisions.applyEvent(events.make(EventType::siDecision, automatic, at("2026-12-01T10:00:00.000Z")));
    // A later decision under the same key must change neither the verdict, the auto flag nor the
    // time stored by the first.
    decisions.applyEvent(
        events.make(EventType::siDecision, decision("k1", "dismissed"), at("2026-12-02T10:00:00.000Z")));
    Json textAuto = decision("k2", "dismissed");
    // Text is not a boolean, so this flag is stored as 0 although it spells true.
    textAuto["auto"] = "true";
    decisions.applyEvent(events.make(EventType::siDecision, textAuto, at("2026-12-03T10:00:00.000Z")));
    // The body would make a valid decision, but the event type is another one, so k3 must not
    // appear.
    decisions.applyEvent(
        events.make(EventType::saleRecorded, decision("k3", "approved"), at("2026-12-03T11:00:00.000Z")));

    EXPECT_EQ(decisions.decidedKeys(), (QSet<QString>{QStringLiteral("k1"), QStringLiteral("k2")}));
    EXPECT_EQ(text(database, "SELECT decision FROM si_decisions WHERE key = 'k1'"),
              QStringLiteral("approved"));
    EXPECT_EQ(scalar(database, "SELECT auto FROM si_decisions WHERE key = 'k1'"), 1);
    EXPECT_EQ(scalar(database, "SELECT auto FROM si_decisions WHERE key = 'k2'"), 0);
    EXPECT_EQ(text(database, "SELECT kind FROM si_decisions WHERE key = 'k2'"), QStringLiteral("other"));
    EXPECT_EQ(text(database, "SELECT decided_at FROM si_decisions WHERE key = 'k1'"),
              QStringLiteral("2026-12-01T10:00:00.000Z"));

    // The count starts at midnight UTC on 2 December. The approval of k1 dates from the 1st and
    // falls out, while the dismissal of k2 on the 3rd counts, giving 0, 1 and 1.
    const SiDecisionCounts counts = decisions.counts(at("2026-12-02T00:00:00.000Z"));
    EXPECT_EQ(counts.approved, 0);
    EXPECT_EQ(counts.dismissed, 1);
    EXPECT_EQ(counts.decided, 1);

    decisions.forget(QStringLiteral("k1"));
    EXPECT_EQ(decisions.decidedKeys(), (QSet<QString>{QStringLiteral("k2")}));
}

TEST(SiDecisionRepositoryTest, aDecisionWithoutItsProductFailsAndAnOldTableGainsTheInsightColumn)
{
    AppDatabase database = AppDatabase::inMemory();
    // The table must exist before the repository is built, because building it is what adds the
    // insight column. The row inserted next shows that stored decisions survive the upgrade.
    database.connection().exec(
        "CREATE TABLE si_decisions (key TEXT PRIMARY KEY, kind TEXT NOT NULL, product_id TEXT "
        "NOT NULL, decision TEXT NOT NULL, reference TEXT, auto INTEGER NOT NULL DEFAULT 0, "
        "title TEXT, decided_at TEXT NOT NULL)");
    database.connection().exec(
        "INSERT INTO si_decisions VALUES ('old', 'other', 'p0', 'approved', NULL, 0, NULL, "
        "'2026-01-01T00:00:00.000Z')");
    SiDecisionRepository decisions(database);
    EXPECT_EQ(
        scalar(database, "SELECT count(*) FROM pragma_table_info('si_decisions') WHERE name = 'insight'"), 1);
    EXPECT_EQ(decisions.decidedKeys().size(), 1);

    TestEvents events;
    Json broken = decision("k9", "approved");
    broken.erase("productId");
    // product_id is NOT NULL, so a body without productId must fail with an exception and leave no
    // row for k9.
    EXPECT_THROW(
        decisions.applyEvent(events.make(EventType::siDecision, broken, at("2026-12-01T10:00:00.000Z"))),
        SQLite::Exception);
    EXPECT_FALSE(decisions.decidedKeys().contains(QStringLiteral("k9")));
}

TEST(SalesIntelligenceStoreTest, keepsTheBranchHistoryOfOtherRegistersOnce)
{
    struct Row
    {
        const char *name;
        const char *branch;
        const char *registerId;
        EventType type;
        qint64 stored;
    };
    // Register-1 of branch-1 is the one that applies these events, so its own sales and those of
    // branch-9 stay out of the history.
    const Row rows[] = {
        {"a sale of another register of the branch", "branch-1", "register-2", EventType::saleRecorded, 1},
        {"a delivery of another register", "branch-1", "register-2", EventType::supplierDelivery, 1},
        {"this register's own sale", "branch-1", "register-1", EventType::saleRecorded, 0},
        {"another branch's sale", "branch-9", "register-2", EventType::saleRecorded, 0},
        {"a type the history does not keep", "branch-1", "register-2", EventType::customerSaved, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        AppDatabase database = AppDatabase::inMemory();
        FakeClock clock(at("2026-12-15T12:30:00.000Z"));
        SalesIntelligenceStore store(database, clock, std::make_unique<SystemTimeZone>());
        TestEvents events;
        const Event event =
            events.makeAs(QString::fromLatin1(row.branch), QString::fromLatin1(row.registerId), row.type,
                          Json{{"total", 1500}}, at("2026-12-01T10:00:00.000Z"));
        store.applyFromBranch(event, QStringLiteral("branch-1"), QStringLiteral("register-1"));
        store.applyFromBranch(event, QStringLiteral("branch-1"), QStringLiteral("register-1"));
        EXPECT_EQ(scalar(database, "SELECT count(*) FROM si_history"), row.stored);
    }
}

TEST(SalesIntelligenceStoreTest, dailySalesCountTheUnitsOfEachOfTheLastFourteenDaysOldestFirst)
{
    AppDatabase database = AppDatabase::inMemory();
    FakeClock clock(at("2026-12-15T12:30:00.000Z"));
    SalesIntelligenceStore store(database, clock, std::make_unique<SystemTimeZone>());
    TestEvents events;
    const auto sale = [&](const char *when, Json lines, EventType type = EventType::saleRecorded) {
        store.applyFromBranch(events.makeAs(QStringLiteral("branch-1"), QStringLiteral("register-2"), type,
                                            Json{{"total", 100}, {"lines", std::move(lines)}}, at(when)),
                              QStringLiteral("branch-1"), QStringLiteral("register-1"));
    };
    // Noon UTC falls on the same date in zones from twelve hours behind to eleven ahead, so the
    // machine's own zone does not shift these sales to another day.
    sale("2026-12-15T12:00:00.000Z", Json::array({{{"productId", "p1"}, {"quantity", 2}}}));
    sale("2026-12-14T12:00:00.000Z", Json::array({{{"productId", "p1"}, {"quantity", 1.5}},
                                                  {{"productId", "p2"}, {"quantity", 3}},
                                                  {{"description", "Sin producto"}, {"quantity", 9}}}));
    sale("2026-12-02T12:00:00.000Z", Json::array({{{"productId", "p1"}, {"quantity", 4}}}));
    sale("2026-12-01T12:00:00.000Z", Json::array({{{"productId", "p1"}, {"quantity", 50}}})); // 14 days back
    sale("2026-12-15T11:00:00.000Z", Json::array({{{"productId", "p1"}, {"quantity", 70}}}),
         EventType::saleVoided);
    // Lines that are not a list must add nothing and must not stop the count of the other sales.
    sale("2026-12-15T10:00:00.000Z", "no es una lista");

    const QHash<QString, QList<double>> sales = store.dailySales(at("2026-12-15T12:30:00.000Z"));
    // Slot 13 is today, 15 December, and slot 0 is 2 December. The 50 units of 1 December would
    // need slot -1, and the 70 of the voided event are not sales.
    QList<double> first(14, 0);
    first[0] = 4;
    first[12] = 1.5;
    first[13] = 2;
    QList<double> second(14, 0);
    second[12] = 3;
    EXPECT_EQ(sales.value(QStringLiteral("p1")), first);
    EXPECT_EQ(sales.value(QStringLiteral("p2")), second);
    EXPECT_EQ(sales.size(), 2);
}
