/*
 * Tests how a restored backup is brought up to date with what the live register did after it was
 * taken. The shared scene records events, copies the database, then marks and adds events on the
 * live side; its reconcile call reads the live state and writes it into the copy, which the tests
 * open again to see what arrived. Later tests cover narrower parts: folios found in the log, the
 * size of the numbering margin, the carrying of ledgers and the closing of shifts. Changes to
 * either database must come before the reconcile call.
 */
#include "data/backup/restore_reconcile.h"

#include "data/backup/restore_live_state.h"
#include "data/events/sequence_margin.h"
#include "restore_fixture.h"
#include "support/sale_payloads.h"

#include <gtest/gtest.h>

namespace {

// A backup taken after ten events, then five more on the live register: two of the first ten sent
// since and one refused, a sale numbered A-000120, the live counter at 120 and the backup's at 80
// behind a prefix that sorts before the register's own.
struct LaterEvents
{
    explicit LaterEvents(const char *backupOrganization)
    {
        shop.recordPlain(10);
        RestoreShop::setCounter(shop.live.db(), "A", 80);
        backupPath = shop.copy(QStringLiteral("respaldo.db"));
        {
            SQLite::Database backup(backupPath.toStdString(), SQLite::OPEN_READWRITE);
            RestoreShop::setCredentials(backup, backupOrganization, "backup-token", "backup-cursor");
            // Emptying the table leaves exactly two prefixes, 0 and A; because 0 sorts first,
            // taking the first row by prefix would give the wrong folio.
            backup.exec("DELETE FROM receipt_counter");
            RestoreShop::setCounter(backup, "0", 5);
            RestoreShop::setCounter(backup, "A", 80);
        }
        // Marked after the copy, so the backup still holds events 1 to 3 as unsent and not failed,
        // and the marks found later must have come from the live side.
        shop.live.db().exec(
            "UPDATE events SET sent = 1, sent_at = '2025-03-07T18:10:00Z' WHERE sequence <= 2");
        shop.live.db().exec("UPDATE events SET failed = 1 WHERE sequence = 3");
        shop.recordPlain(4);
        shop.live.record(EventType::saleRecorded,
                         salePayload("A-000120", Json::array({saleLine("p1", "Pan", 1, 1000)}),
                                     Json::array({salePayment("cash", 1000)}), 1000));
        RestoreShop::setCounter(shop.live.db(), "A", 120);
        shop.live.clock.advanceSeconds(3600);
    }

    Reconciled reconcile()
    {
        AppDatabase target = AppDatabase::open(backupPath);
        // The live state is read at the time of the call, so a test may still alter either
        // database once the scene is built.
        Reconciled result = shop.reconcileInto(target, LiveState::read(shop.live.db()), backupCreatedAt);
        target.close();
        return result;
    }

    RestoreShop shop;
    QString backupPath;
    // Initialised before the constructor body runs, so it predates the 3600 seconds added there
    // and stands for the moment of the copy.
    Timestamp backupCreatedAt = shop.live.clock.now();
};

} // namespace

TEST(RestoreReconcile, carriesTheLaterEventsTheirMarksTheCountersAndTheLiveCredentials)
{
    struct Row
    {
        const char *name;
        const char *backupOrganization;
        const char *cursor;
    };
    // Neither row expects live-cursor: the backup's own cursor goes with the data it holds, and 0
    // starts over when its business differs from the live one.
    const Row rows[] = {{"same business keeps the backup's cursor", "org", "backup-cursor"},
                        {"another business pulls everything again", "otra", "0"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LaterEvents scene(row.backupOrganization);

        const Reconciled result = scene.reconcile();

        SQLite::Database target(scene.backupPath.toStdString(), SQLite::OPEN_READONLY);
        RestoreShop &shop = scene.shop;
        EXPECT_EQ(shop.scalarIn(target, "SELECT COUNT(*) FROM events"), 15);
        EXPECT_EQ(shop.scalarIn(target, "SELECT COUNT(*) FROM events WHERE sent = 1"), 2);
        EXPECT_EQ(shop.textIn(target, "SELECT sent_at FROM events WHERE sequence = 1"),
                  "2025-03-07T18:10:00Z");
        EXPECT_EQ(shop.scalarIn(target, "SELECT failed FROM events WHERE sequence = 3"), 1);
        EXPECT_EQ(shop.scalarIn(target, "SELECT COUNT(*) FROM events WHERE sent = 0 AND failed = 0"), 12);
        EXPECT_GE(shop.scalarIn(target, "SELECT value FROM sequence_counter WHERE id = 1"), 15);
        EXPECT_EQ(shop.textIn(target, "SELECT token FROM credentials"), "live-token");
        EXPECT_EQ(shop.textIn(target, "SELECT organization_id FROM credentials"), "org");
        EXPECT_EQ(shop.textIn(target, "SELECT pull_cursor FROM credentials"), row.cursor);
        // A comes first although 0 sorts before it, and its folio is one past the counter: 120
        // gives A-000121.
        ASSERT_EQ(result.receiptCounters.size(), 2U);
        EXPECT_EQ(result.receiptCounters.front(), std::make_pair(QStringLiteral("A"), qint64{120}));
        EXPECT_EQ(BackupFiles::lastFolio(result.receiptCounters), QStringLiteral("A-000121"));
        EXPECT_EQ(BackupFiles::lastFolio(BackupFiles::receiptCounters(target)), QStringLiteral("A-000121"));
        EXPECT_TRUE(result.replay.skipped.isEmpty())
            << result.replay.skipped.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(RestoreReconcile, numbersStillWaitingForTheServersWordKeepWaitingOnceRestored)
{
    // The live register was restored over a database that could not be read and numbers its new
    // events past a margin; the server has not spoken yet when a backup made before is restored.
    LaterEvents scene("org");
    // Begun on the live database after the copy was taken, so the backup holds no wait and the one
    // found at the end can only have come from the live register.
    SequenceMargin::begin(scene.shop.live.db(), 12, 1012);

    scene.reconcile();

    SQLite::Database target(scene.backupPath.toStdString(), SQLite::OPEN_READONLY);
    const std::optional<SequenceMargin::Waiting> waiting = SequenceMargin::waiting(target);
    ASSERT_TRUE(waiting.has_value()) << "the unsent numbers past the margin would go up with a hole";
    EXPECT_EQ(waiting->lastKnown, 12);
    EXPECT_EQ(waiting->marginEnd, 1012);
}

// Where the numbering stood is the live register's word: a wait the backup caught, settled since,
// does not come back, and a number of another register's pulled event is not this register's.
TEST(RestoreReconcile, theNumberingFollowsThisRegistersOwnLogAndItsSettledWait)
{
    LaterEvents scene("org");
    {
        SQLite::Database backup(scene.backupPath.toStdString(), SQLite::OPEN_READWRITE);
        SequenceMargin::begin(backup, 8, 1008);
        // Event 5 turns into another register's, with a sequence far beyond 15; the counter must
        // end at 15 and not follow 5000 or the old wait's 1008.
        backup.exec(
            "UPDATE events SET register_id = 'otra-caja', sequence = 5000, sent = 1 WHERE sequence = 5");
    }

    scene.reconcile();

    SQLite::Database target(scene.backupPath.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_FALSE(SequenceMargin::waiting(target).has_value()) << "the live register no longer waits";
    EXPECT_EQ(scene.shop.scalarIn(target, "SELECT value FROM sequence_counter WHERE id = 1"), 15)
        << "the next number follows this register's own fifteen";
}

TEST(RestoreReconcile, laterEventsGoInInTheLiveLogsOrderWhateverOrderTheirIdsSortIn)
{
    LaterEvents scene("org");
    SQLite::Database &live = scene.shop.live.db();
    // Ids that sort against the log: one before every id of the backup, the rest after them and
    // backwards, so a walk in the order of the ids meets them out of the log's order.
    live.exec("UPDATE events SET id = 'zz' || (100 - sequence) WHERE sequence > 10");
    // Sequences 11, 12, 14 and 15 now have the ids zz89, zz88, zz86 and zz85, so sorting by id
    // gives 13, 15, 14, 12, 11.
    live.exec("UPDATE events SET id = '00' WHERE sequence = 13");
    const auto idsInLogOrder = [](SQLite::Database &db) {
        std::vector<std::string> ids;
        // The rowid grows as rows are inserted, so this order tells when each event went in,
        // whatever its id.
        SQLite::Statement rows(db, "SELECT id FROM events WHERE sequence > 10 ORDER BY rowid");
        while (rows.executeStep()) {
            ids.push_back(rows.getColumn(0).getString());
        }
        return ids;
    };
    const std::vector<std::string> liveOrder = idsInLogOrder(live);

    const Reconciled result = scene.reconcile();

    SQLite::Database target(scene.backupPath.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(idsInLogOrder(target), liveOrder);
    EXPECT_EQ(scene.shop.scalarIn(target, "SELECT COUNT(*) FROM events WHERE sent = 1"), 2);
    EXPECT_EQ(scene.shop.scalarIn(target, "SELECT failed FROM events WHERE sequence = 3"), 1);
    EXPECT_TRUE(result.replay.skipped.isEmpty())
        << result.replay.skipped.join(QLatin1Char('\n')).toStdString();
}

TEST(RestoreReconcile, anotherRegistersUnsentEventsAreKeptOutOfThisRegistersPushes)
{
    LaterEvents scene("org");
    {
        SQLite::Database backup(scene.backupPath.toStdString(), SQLite::OPEN_READWRITE);
        // Event 5 is unsent in both databases. The failed mark expected below is what holds it
        // back from this register's pushes, while the five later events stay free to go.
        backup.exec("UPDATE events SET register_id = 'otra-caja' WHERE sequence = 5");
    }

    scene.reconcile();

    SQLite::Database target(scene.backupPath.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(scene.shop.scalarIn(target, "SELECT failed FROM events WHERE sequence = 5"), 1);
    EXPECT_EQ(scene.shop.scalarIn(target, "SELECT COUNT(*) FROM events WHERE sequence > 10 AND failed = 0"),
              5);
}

TEST(RestoreReconcile, anEventThatCannotBeAppliedIsNamedAndTheOthersStillGoIn)
{
    LaterEvents scene("org");
    const Event broken = scene.shop.live.record(EventType::customerSaved, Json{{"sinNombre", true}});
    scene.shop.live.record(EventType::customerSaved, Json{{"customerId", "c1"}, {"name", "Ana"}});

    const Reconciled result = scene.reconcile();

    ASSERT_EQ(result.replay.skipped.size(), 1);
    EXPECT_TRUE(result.replay.skipped.front().startsWith(broken.id()));
    SQLite::Database target(scene.backupPath.toStdString(), SQLite::OPEN_READONLY);
    // There are 15 events from the scene and two added here: the one that could not be applied is
    // still kept in the log.
    EXPECT_EQ(scene.shop.scalarIn(target, "SELECT COUNT(*) FROM events"), 17);
    EXPECT_EQ(scene.shop.textIn(target, "SELECT name FROM customers WHERE id = 'c1'"), "Ana");
}

TEST(RestoreReconcile, foliosInTheLogSplitAtTheLastHyphenAndSkipWhatDoesNotRead)
{
    AppDatabase db = AppDatabase::inMemory();
    SQLite::Statement insert(
        db.connection(),
        "INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, source, "
        "sequence, occurred_at, payload) VALUES (?, 'sale.recorded', 'o', 'b', 'r', 'u', ?, ?, "
        "'2025-01-01T00:00:00Z', ?)");
    // A-000007 and A-000009 share the prefix A, so the higher number, 9, stays; A-B-000123 splits
    // into A-B and 123. The others give nothing: one has no hyphen, one has no prefix before it,
    // one has a number that is not all digits, and the last belongs to an event that came from the
    // server.
    const std::pair<const char *, const char *> sales[] = {
        {"A-000007", "register"}, {"A-000009", "register"}, {"A-B-000123", "register"},
        {"SINGUION", "register"}, {"-000005", "register"},  {"C-12x", "register"},
        {"Z-000999", "server"}};
    int sequence = 0;
    for (const auto &[folio, source] : sales) {
        ++sequence;
        insert.bind(1, "e" + std::to_string(sequence));
        insert.bind(2, source);
        insert.bind(3, sequence);
        insert.bind(4, Json{{"receiptNumber", folio}}.dump());
        insert.exec();
        insert.reset();
    }

    const std::map<QString, qint64> expected{{QStringLiteral("A"), 9}, {QStringLiteral("A-B"), 123}};
    EXPECT_EQ(RestoreReconcile::foliosInLog(db.connection()), expected);
}

TEST(RestoreReconcile, theMarginGrowsWithTheBackupsRecentActivityAndTheHoursSince)
{
    struct Row
    {
        const char *name;
        int plainEvents;
        int sales;
        qint64 minutesSince;
        bool salesOnly;
        qint64 floor;
        qint64 expected;
    };
    // The figures above the floor agree with three times the hourly rate over 30 days (720 hours),
    // multiplied by the whole hours since plus 24. For 30,000 events, three times the rate is 125:
    // 48 hours give 125 × 72 = 9000, and 47 hours 59 minutes give 125 × 71 = 8875. With 6,000
    // sales it is 25 × 72 = 1800. The 900 events would give 270, so the floor of 1000 holds.
    const Row rows[] = {
        {"900 events, 48 h: the floor", 900, 0, 48 * 60, false, 1000, 1000},
        {"30,000 events, 48 h", 30000, 0, 48 * 60, false, 1000, 9000},
        {"47 h 59 min count as 47 h", 30000, 0, 47 * 60 + 59, false, 1000, 8875},
        {"600 sales, 24 h: the floor", 100, 600, 24 * 60, true, 500, 500},
        {"sales only count sales", 30000, 6000, 48 * 60, true, 500, 1800},
        {"a clock set back: the floor", 30000, 0, -48 * 60, false, 1000, 1000},
    };
    const Timestamp createdAt = Timestamp::parseIso(QStringLiteral("2025-03-07T12:00:00Z"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        AppDatabase db = AppDatabase::inMemory();
        // Inside the 30 days before the backup; one older event is left out.
        const std::string fill =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, "
            "sequence, occurred_at, payload) SELECT ? || i, ?, 'o', 'b', 'r', 'u', i, "
            "'2025-02-20T00:00:00Z', '{}' FROM n";
        for (const auto &[count, type, prefix] : {std::tuple{row.plainEvents, "invoice.requested", "p"},
                                                  std::tuple{row.sales, "sale.recorded", "s"}}) {
            // The recursive query yields its first row before it tests the limit, so a count of
            // zero would still insert one event.
            if (count == 0) {
                continue;
            }
            SQLite::Statement insert(db.connection(), fill);
            insert.bind(1, count);
            insert.bind(2, prefix);
            insert.bind(3, type);
            insert.exec();
        }
        db.connection().exec(
            "INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, "
            "sequence, occurred_at, payload) VALUES ('old', 'sale.recorded', 'o', 'b', 'r', 'u', "
            "0, '2025-01-01T00:00:00Z', '{}')");
        const Timestamp now = createdAt.plusSeconds(row.minutesSince * 60);
        const std::optional<QString> type =
            row.salesOnly ? std::optional<QString>(QStringLiteral("sale.recorded")) : std::nullopt;

        EXPECT_EQ(RestoreReconcile::margin(db.connection(), createdAt, now, type, row.floor), row.expected);
    }
}

namespace {

// Written without IF NOT EXISTS, so each database must run this once, and before a movement is
// added to it.
const char *const liveMovements =
    "CREATE TABLE stock_movements (id TEXT PRIMARY KEY, product_id TEXT NOT NULL, "
    "type TEXT NOT NULL, quantity REAL NOT NULL, delta REAL NOT NULL, "
    "balance REAL NOT NULL, occurred_at TEXT NOT NULL)";

// Inserts by position, so the values follow the column order above. Quantity stays at 1 and
// balance at 0 whatever the delta, so a stock figure can only come out right through delta.
void addMovement(SQLite::Database &db, const char *id, const char *product, double delta)
{
    SQLite::Statement insert(
        db, "INSERT INTO stock_movements VALUES (?, ?, 'sale', 1, ?, 0, '2025-03-07T18:00:00Z')");
    insert.bind(1, id);
    insert.bind(2, product);
    insert.bind(3, delta);
    insert.exec();
}

} // namespace

TEST(RestoreReconcile, liveLedgersAreCarriedOnceAndStockMovesOnlyForKnownProducts)
{
    AppDatabase live = AppDatabase::inMemory();
    live.connection().exec(liveMovements);
    addMovement(live.connection(), "m-both", "p1", -1);
    addMovement(live.connection(), "m-new", "p1", -2);
    addMovement(live.connection(), "m-unknown", "ghost", -5);
    live.connection().exec(
        "INSERT INTO shifts (id, cashier_id, cashier_name, opened_at, opening_float, cash_total) "
        "VALUES ('s1', 'c', 'Ana', '2025-03-07T15:00:00Z', 100, 900)");
    live.connection().exec(
        "INSERT INTO cash_movements (id, shift_id, type, amount, reason, occurred_at) VALUES "
        "('k1', 's1', 'deposit', 500, 'Cambio', '2025-03-07T16:00:00Z')");
    const LiveState state = LiveState::read(live.connection());

    AppDatabase target = AppDatabase::inMemory();
    SQLite::Database &db = target.connection();
    db.exec("INSERT INTO products (id, code, description, normalized_description, price, cost, updated_at) "
            "VALUES ('p1', '750', 'Pan', 'pan', 1000, 500, '2025-03-01T00:00:00Z')");
    db.exec("INSERT INTO stock (product_id, quantity) VALUES ('p1', 10)");
    db.exec(liveMovements);
    // This movement is in both databases under one id, so its -1 must not be taken off the stock
    // again; m-new alone moves it, 10 - 2 = 8.
    addMovement(db, "m-both", "p1", -1);
    // The carry has to get through with this table absent from the target.
    db.exec("DROP TABLE IF EXISTS shift_exchange_rates");
    db.exec("INSERT INTO shifts (id, cashier_id, cashier_name, opened_at, opening_float, cash_total) "
            "VALUES ('s1', 'c', 'Ana', '2025-03-07T15:00:00Z', 100, 100)");

    RestoreReconcile::carryLedgers(db, state);

    RestoreShop probe;
    // The three rows include the movement of ghost, which is carried as history though no stock
    // row is made for it.
    EXPECT_EQ(probe.scalarIn(db, "SELECT COUNT(*) FROM stock_movements"), 3);
    EXPECT_EQ(probe.scalarIn(db, "SELECT quantity FROM stock WHERE product_id = 'p1'"), 8);
    EXPECT_EQ(probe.scalarIn(db, "SELECT COUNT(*) FROM stock WHERE product_id = 'ghost'"), 0);
    EXPECT_EQ(probe.scalarIn(db, "SELECT cash_total FROM shifts WHERE id = 's1'"), 900);
    EXPECT_EQ(probe.scalarIn(db, "SELECT amount FROM cash_movements WHERE id = 'k1'"), 500);
}

TEST(RestoreReconcile, aShiftStillOpenInTheBackupIsClosedByTheLastCloseInTheLog)
{
    struct Row
    {
        const char *name;
        Json lastClose;
        const char *difference;
    };
    // The difference is read as text so that a null or a fraction would show. 950.7 counted
    // against 1000 expected gives -50, that is 950 - 1000, which fits a counted amount cut to
    // whole units before the subtraction. With one amount missing, no difference is stored.
    const Row rows[] = {
        {"both amounts", Json{{"shiftId", "s1"}, {"countedCash", 950.7}, {"expectedCash", 1000}}, "-50"},
        {"one amount missing", Json{{"shiftId", "s1"}, {"countedCash", 950}}, "(null)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RestoreShop shop;
        shop.live.db().exec("INSERT INTO shifts (id, cashier_id, cashier_name, opened_at, opening_float, "
                            "cash_total) VALUES ('s1', 'c', 'Ana', '2025-03-07T15:00:00Z', 100, 100)");
        const QString backup = shop.copy(QStringLiteral("respaldo.db"));
        shop.live.db().exec("UPDATE shifts SET closed_at = '2025-03-07T20:00:00Z' WHERE id = 's1'");
        // An earlier close of the same shift with other amounts, which the later one must
        // override.
        shop.live.record(EventType::shiftClosed,
                         Json{{"shiftId", "s1"}, {"countedCash", 1}, {"expectedCash", 1}});
        shop.live.clock.advanceSeconds(60);
        shop.live.record(EventType::shiftClosed, row.lastClose);
        LiveState state = LiveState::read(shop.live.db());
        // Without the ledgers the closed shift row of the live database cannot be carried over, so
        // the close has to be worked out from the logged events.
        state.ledgers.clear();

        AppDatabase target = AppDatabase::open(backup);
        shop.reconcileInto(target, state, shop.live.clock.now());

        SQLite::Database &db = target.connection();
        // The clock has not been moved since the last close was recorded, so its present time is
        // that event's time.
        EXPECT_EQ(shop.textIn(db, "SELECT closed_at FROM shifts"),
                  shop.live.clock.now().toIso().toStdString());
        EXPECT_EQ(shop.scalarIn(db, "SELECT counted_cash FROM shifts"), 950);
        EXPECT_EQ(shop.textIn(db, "SELECT CAST(difference AS TEXT) FROM shifts"), row.difference);
    }
}
