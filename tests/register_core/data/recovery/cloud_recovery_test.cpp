/*
 * Drives the recovery of a register's database from the server's copy of its event log and checks
 * what ends up on disk, what the owner is told and when others are held still. Two databases stand
 * behind most cases: `_live` records events as the working register, and `_after` lends the
 * rebuild its clock, ids, folder and random source. Pages reach the recovery from a scripted
 * in-memory source, from a fake sync server, or from a scripted server on a real socket, and run
 * through either `recoverDatabaseFileFromCloud` (a file that was lost or damaged) or
 * `recoverFromCloud` (the database in use). Refusals and cancellations are followed by a look at
 * the untouched original and often by a successful retry. Tasks are awaited on the test's own
 * thread with `waitForTask`, so timers and progress callbacks have to run there while it waits.
 */
#include "data/recovery/cloud_recovery.h"

#include "data/backup/backup_service.h"
#include "data/backup/restore_reconcile.h"
#include "data/backup/restore_types.h"
#include "data/pin/pin_hasher.h"
#include "data/sync/owner_check.h"
#include "data/sync/sync_errors.h"
#include "domain/base/errors.h"
#include "net/timer_factory.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/integrity_check_refusal.h"
#include "support/local_http_server.h"
#include "support/rebuild_statement_gate.h"
#include "support/sale_payloads.h"
#include "support/statement_log.h"
#include "support/test_business_settings.h"
#include "support/test_events.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// In form encoding a space becomes `+` and `&` becomes `%26`; a bare `&` would end the cursor
// early and start another parameter.
TEST(HttpRecoverySource, sendsTheCursorFormEncoded)
{
    EXPECT_EQ(HttpRecoverySource::cursorQuery(QStringLiteral("a b&c")), QByteArray("cursor=a+b%26c"));
}

TEST(HttpRecoverySource, answersOutside2xxFailWithTheServersOwnWords)
{
    // The message is the body's `error` when that is a string, so `{"error":"x"}` gives `x`. A
    // body that is not JSON, or whose `error` is a number, comes back whole. An empty 401 gives an
    // empty message.
    struct Case
    {
        int status;
        QByteArray body;
        bool authentication;
        QString message;
    };
    const Case cases[] = {
        {500, R"({"error":"x"})", false, QStringLiteral("x")},
        {502, "Bad gateway", false, QStringLiteral("Bad gateway")},
        {503, R"({"error":7})", false, QStringLiteral(R"({"error":7})")},
        {401, "", true, QString()},
    };
    for (const Case &c : cases) {
        try {
            HttpRecoverySource::readAnswer(c.status, c.body);
            // Records the failure without leaving the loop, so the remaining statuses are still
            // tried.
            ADD_FAILURE() << c.status << " was accepted";
        } catch (const AuthenticationError &error) {
            // Both handlers test the same flag from opposite sides: a 401 that arrives as a plain
            // server error fails, and so does a 500 that arrives as an authentication error.
            EXPECT_TRUE(c.authentication) << c.status;
            EXPECT_EQ(error.userMessage(), c.message);
        } catch (const SyncServerError &error) {
            EXPECT_FALSE(c.authentication) << c.status;
            EXPECT_EQ(error.status(), c.status);
            EXPECT_EQ(error.userMessage(), c.message);
        }
    }
}

TEST(HttpRecoverySource, aSuccessfulAnswerMustBeAWholeRecoveryPage)
{
    EXPECT_THROW(HttpRecoverySource::readAnswer(204, ""), TypeError) << "an empty 2xx is a format error";
    // An ordinary literal is needed here: in a raw one `\xff` would stay as four characters and be
    // a bad JSON escape, not the single byte that can occur nowhere in UTF-8.
    EXPECT_THROW(HttpRecoverySource::readAnswer(200, "{\"events\":[],\"cursor\":\"\xff\",\"hasMore\":false}"),
                 TypeError)
        << "malformed UTF-8";
    // `hasMore` has to be present and a real boolean. Taking a missing one as false would make a
    // cut page look like the last page of the log.
    EXPECT_THROW(HttpRecoverySource::readAnswer(200, R"({"events":[],"cursor":"1"})"), TypeError);
    EXPECT_THROW(HttpRecoverySource::readAnswer(200, R"({"events":[],"cursor":"1","hasMore":"false"})"),
                 TypeError);

    // Without a `register` object the page still reads, with no prefix and both last numbers at 0.
    // Whether a last page may lack that block is decided later by the recovery, not while reading
    // the answer.
    const RecoveryPage last =
        HttpRecoverySource::readAnswer(200, R"({"events":[],"cursor":"0","hasMore":false})");
    EXPECT_FALSE(last.hasMore);
    EXPECT_FALSE(last.receiptPrefix.has_value());
    EXPECT_EQ(last.lastSequence, 0);
    EXPECT_EQ(last.lastReceiptSequence, 0);

    // A fractional number is cut, not rounded, so 41.9 gives 41, and a null number reads as 0.
    const RecoveryPage block = HttpRecoverySource::readAnswer(
        200,
        R"({"events":[],"cursor":"9","hasMore":true,"register":{"lastSequence":41.9,"lastReceiptSequence":null}})");
    EXPECT_EQ(block.lastSequence, 41);
    EXPECT_EQ(block.lastReceiptSequence, 0);
}

// Pages served in order from memory; a page may be a failure.
class ScriptedSource final : public RecoverySource
{
public:
    // `asked` is held by reference, so the vector has to outlive the source; the pages are the
    // source's own.
    ScriptedSource(std::vector<RecoveryPage> pages, std::vector<QString> &asked)
        : asked(asked)
        , _pages(std::move(pages))
    {
    }

    // The cursor is noted before the check for a remaining page, so even a request too many shows
    // up in `asked`. The pages are served by position and the cursor has no say in which one comes
    // next.
    QCoro::Task<RecoveryPage> page(QString cursor) override
    {
        asked.push_back(cursor);
        if (_next >= _pages.size()) {
            // The `co_return` below makes the whole function a coroutine, so this exception
            // travels in the task and reaches whoever awaits it.
            throw StateError(QStringLiteral("no hay más páginas"));
        }
        co_return _pages[_next++];
    }

    // The source is moved into a `CloudRecovery` and is gone when that is; keeping the list
    // outside lets a test read it afterwards.
    std::vector<QString> &asked;

private:
    std::vector<RecoveryPage> _pages;
    std::size_t _next = 0;
};

// A last page carries the server's block about the register, saying its log ends with the
// highest of its own numbers on that page.
RecoveryPage pageOf(std::vector<Json> events, const char *cursor, bool hasMore)
{
    RecoveryPage page;
    page.cursor = QString::fromLatin1(cursor);
    page.hasMore = hasMore;
    // Tests that need a last page without the block, or a block on an earlier page, change this
    // flag on the returned page.
    page.hasRegisterBlock = !hasMore;
    for (const Json &event : events) {
        // The object check has to come first: some tests send arrays or bare strings as events,
        // and `value()` throws on those. Only events of `register` count, so a page holding
        // numbers 2 and 3 of this register and number 1 of another ends at 3.
        if (event.is_object() && event.value("registerId", std::string()) == "register") {
            page.lastSequence = std::max<qint64>(page.lastSequence, event.value("sequence", qint64{0}));
        }
    }
    // Moved only after the loop above has read the events.
    page.events = std::move(events);
    return page;
}

// Shared ground for the rebuild tests. Events recorded through `_live` are turned into the JSON a
// server would hand back, and the rebuilt database is written to `path()` inside `_after`'s
// folder.
class CloudRebuildTest : public ::testing::Test
{
protected:
    // Recording is a real write: each call adds an event to the live log, unsent until a test says
    // otherwise, and takes the next sequence number. The order of calls in a test is therefore the
    // order of the log.
    Json own(EventType type, Json payload) { return _live.record(type, std::move(payload)).toJson(); }

    Json other(const char *id, const char *registerId, const char *organization, Json payload)
    {
        // The sequence is fixed at 1. That does not clash with the register's own number 1,
        // because numbers belong to the register named in the event.
        return Json{{"id", id},
                    {"type", "product.saved"},
                    {"organizationId", organization},
                    {"branchId", "branch"},
                    {"registerId", registerId},
                    {"userId", "user"},
                    {"source", "register"},
                    {"sequence", 1},
                    {"occurredAt", "2026-03-01T00:00:00.000Z"},
                    {"payload", std::move(payload)}};
    }

    // Rebuilds into `path()` and waits for the end, which keeps the local `recovery` alive for as
    // long as its task runs. With `withLive` false the rebuild gets a null database and so has
    // nothing but the server's pages to work from.
    CloudRecoveryReport rebuild(std::vector<RecoveryPage> pages, bool withLive = true)
    {
        auto source = std::make_unique<ScriptedSource>(std::move(pages), _asked);
        CloudRecovery recovery(std::move(source), _live.identity, QStringLiteral("token"),
                               ReplayTools{_after.clock, _after.ids, _hasher});
        return waitForTask(recovery.rebuildInto(path(), {}, withLive ? &_live.db() : nullptr));
    }

    // The same name on each call, so a test that rebuilds twice removes the first file in between.
    QString path() const { return _after.dir.filePath(QStringLiteral("nueva.db")); }

    // A database file of `size` bytes that no longer opens.
    QString damagedFile(int size)
    {
        const QString damaged = _after.dir.filePath(QStringLiteral("rota.db"));
        // The bytes reach the disk when `file` is destroyed at the return, so the caller sees the
        // full size.
        QFile file(damaged);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, '\x5a'));
        return damaged;
    }

    std::string text(const std::string &sql)
    {
        // Opened afresh and read-only for each query, so reading leaves no connection behind and
        // cannot alter the rebuilt file.
        SQLite::Database rebuilt(path().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(rebuilt, sql);
        // The word NULL stands both for a query without rows and for a null value; a test that
        // needs to tell them apart has to do so in its SQL.
        return query.executeStep() && !query.getColumn(0).isNull() ? query.getColumn(0).getString() : "NULL";
    }

    TestRegisterDatabase _live;
    TestRegisterDatabase _after;
    // Declared after `_after` because it is built from `_after.random`, and members are
    // initialised in the order they are declared.
    PinHasher _hasher{_after.random, 2};
    // The cursors the source was asked for, in order.
    std::vector<QString> _asked;
};

} // namespace

TEST_F(CloudRebuildTest, ownEventsComeBackSentOthersOnlyProjectedAndNumbersContinue)
{
    std::vector<Json> log;
    // Runs twice, for receipts 1 and 118 (1 + 117), which gives `A-000001` and `A-000118`.
    for (int receipt = 1; receipt <= 118; receipt += 117) {
        const std::string number =
            "A-" + QString::number(receipt).rightJustified(6, QLatin1Char('0')).toStdString();
        log.push_back(
            own(EventType::saleRecorded,
                salePayload(number.c_str(), Json::array(), Json::array({salePayment("cash", 100)}), 100)));
    }
    // Marks just the two sales as sent. The payments recorded below stay unsent, which is what
    // makes them candidates to be carried over from the live database.
    _live.db().exec("UPDATE events SET sent = 1");
    // The register believes this payment was not sent, yet the server has it, as when the answer
    // to an upload was lost. It has to come back once, as a sent event.
    const Event unsentOnServer = _live.record(EventType::creditPayment, Json{{"amount", 50}});
    log.push_back(unsentOnServer.toJson());
    // Known to the live database alone, so the rebuild has to take it from there.
    _live.record(EventType::creditPayment, Json{{"amount", 70}});
    log.push_back(
        other("01other", "other", "org", Json{{"id", "p9"}, {"code", "9"}, {"description", "Sal"}}));
    // The second page holds the payment of 50 and the other register's product. The server's
    // receipt number, 120, is above the 118 found in the log, so the counter must follow the
    // server and not the highest sale.
    RecoveryPage last = pageOf({log.begin() + 2, log.end()}, "final", false);
    last.receiptPrefix = QStringLiteral("A");
    last.lastReceiptSequence = 120;
    last.lastSequence = 3;

    const CloudRecoveryReport report = rebuild({pageOf({log[0], log[1]}, "1", true), last});

    // Four events were downloaded: two sales, the payment of 50 and the other register's product.
    // The kept one is the payment of 70, which was not among them.
    EXPECT_EQ(report.events, 4);
    EXPECT_EQ(report.kept, 1) << "the unsent event the server already has is not kept twice";
    ASSERT_FALSE(report.receiptCounters.empty());
    EXPECT_EQ(report.receiptCounters.front(), std::make_pair(QStringLiteral("A"), qint64{120}));
    // The three own events from the server are sent; the payment of 70 is still to be sent.
    EXPECT_EQ(text("SELECT COUNT(*) FROM events WHERE sent = 1"), "3");
    EXPECT_EQ(text("SELECT COUNT(*) FROM events WHERE sent = 0"), "1");
    EXPECT_EQ(text("SELECT COUNT(*) FROM events WHERE register_id = 'other'"), "0");
    EXPECT_EQ(text("SELECT pull_cursor FROM credentials"), "final");
    // The first request starts from `0` and the next uses the first page's cursor. The last page's
    // cursor is not asked for but stored, so that later pulls go on from there.
    EXPECT_EQ(std::vector<QString>({QStringLiteral("0"), QStringLiteral("1")}), _asked);
    // Numbers 1 to 3 came from the server and the kept payment holds 4. A counter behind that
    // would hand out a number already in the log.
    EXPECT_EQ(text("SELECT value FROM sequence_counter"), "4");
}

// A sale is found by its number through the column the recorder fills; a rebuilt sale (from the
// server or kept unsent) carries it as the recorded one does.
TEST_F(CloudRebuildTest, rebuiltSalesKeepTheirReceiptNumbersInTheirOwnColumn)
{
    const auto sale = [this](const char *number) {
        return own(EventType::saleRecorded,
                   salePayload(number, Json::array(), Json::array({salePayment("cash", 100)}), 100));
    };
    // The elements of a braced list are evaluated from left to right, so these events get the
    // numbers 1, 2 and 3 in the order written.
    std::vector<Json> onServer{sale("A-000001"), sale("A-000002"),
                               own(EventType::creditPayment, Json{{"amount", 50}})};
    _live.db().exec("UPDATE events SET sent = 1");
    // Recorded after the update above and missing from the server's page, so this sale reaches the
    // rebuilt file as an unsent event kept from the live database.
    sale("A-000003");
    // `coalesce` keeps a missing receipt number visible. Joining text with NULL gives NULL, and
    // `group_concat` skips those, so an event without a number would otherwise drop out of the
    // comparison unnoticed.
    const std::string numbers = "SELECT group_concat(id || '=' || coalesce(receipt_number, 'NULL'), ' ') FROM"
                                " (SELECT id, receipt_number FROM events ORDER BY sequence)";
    SQLite::Statement recorded(_live.db(), numbers);
    ASSERT_TRUE(recorded.executeStep());

    rebuild({pageOf(onServer, "1", false)});

    EXPECT_EQ(text(numbers), recorded.getColumn(0).getString());
    // The comparison above would also hold if both databases lacked the numbers; this asks that
    // the sales really have them. The payment's NULL is left out by the type.
    EXPECT_EQ(text("SELECT COUNT(*) FROM events WHERE type = 'sale.recorded' AND receipt_number IS NULL"),
              "0");
}

// The download is kept in a form of its own until the rebuild reads it: what comes back into the log
// is the text the register wrote, whatever numbers, texts and key order it holds.
TEST_F(CloudRebuildTest, ownEventsComeBackInTheLogAsTheRegisterWroteThem)
{
    // Values that a conversion easily changes: 4.0 beside 4, the smallest positive double,
    // integers at the ends of the unsigned and signed 64-bit ranges, a minus sign on zero, a
    // control character, and keys out of alphabetical order.
    const std::vector<Json> payloads{
        Json::parse(R"({"z": 4.0, "a": 4, "tenth": 0.1, "sum": 0.30000000000000004, "tiny": 5e-324})"),
        Json::parse(
            R"({"huge": 18446744073709551615, "low": -9223372036854775808, "big": 1.7976931348623157e308})"),
        Json::parse(R"({"text": "ñandú \"€\" \\ \u0001 😀", "empty": "", "none": null, "yes": true})"),
        Json::parse(R"({"nested": {"b": [1, 2.5, {"y": [], "x": {}}], "a": -0.0}})"),
    };
    std::vector<Json> onServer;
    for (const Json &payload : payloads) {
        onServer.push_back(own(EventType::siDecision, payload));
    }
    _live.db().exec("UPDATE events SET sent = 1");
    // Compares the stored text itself, not parsed values: a 4.0 that came back as 4, or two keys
    // that changed places, would be equal numbers or objects but different text.
    const std::string texts =
        "SELECT group_concat(payload, char(10)) FROM (SELECT payload FROM events ORDER BY sequence)";
    SQLite::Statement written(_live.db(), texts);
    ASSERT_TRUE(written.executeStep());

    rebuild({pageOf(onServer, "1", false)});

    EXPECT_EQ(text(texts), written.getColumn(0).getString());
}

TEST_F(CloudRebuildTest, aLiveReceiptCounterAboveTheServersWinsAndTheOwnPrefixComesFirstEvenAtZero)
{
    // Two prefixes are in the live table while the server's page names none. `A` has to come first
    // in the report although `Z` is there too, and with 130 because the server gives nothing
    // higher.
    _live.db().exec("INSERT OR REPLACE INTO receipt_counter (prefix, sequence) VALUES ('Z', 5), ('A', 130)");
    EXPECT_EQ(rebuild({pageOf({}, "0", false)}).receiptCounters.front(),
              std::make_pair(QStringLiteral("A"), qint64{130}));
    // The second rebuild writes to the same path and must not find the first one's file there.
    QFile::remove(path());
    // Without the live database nothing is known of `Z` or of 130, so the list holds just the
    // register's own prefix at 0. The whole list is compared, to show that nothing else slipped
    // in.
    EXPECT_EQ(rebuild({pageOf({}, "0", false)}, false).receiptCounters,
              (std::vector<std::pair<QString, qint64>>{{QStringLiteral("A"), 0}}));
}

TEST_F(CloudRebuildTest, refusalsLeaveNoUsableFile)
{
    struct Case
    {
        const char *name;
        std::vector<RecoveryPage> pages;
        QString message;
    };
    // The foreign event sits on the second page, so the organization has to be checked on each
    // page and not just on the first. In the other case the second page returns cursor `1` again
    // and promises more, which would go round for ever if it were followed.
    const std::vector<Case> cases{
        {"another business on the last page",
         {pageOf({}, "1", true), pageOf({other("01x", "other", "elsewhere", Json::object())}, "2", false)},
         QStringLiteral("El servidor entregó datos de otro negocio. No se recupera nada.")},
        {"the same cursor again with more to come",
         {pageOf({}, "1", true), pageOf({}, "1", true)},
         CloudRecoveryMessages::repeatedCursor()},
    };
    for (const Case &c : cases) {
        try {
            rebuild(c.pages);
            ADD_FAILURE() << c.name;
        } catch (const CloudRecoveryException &error) {
            EXPECT_EQ(error.userMessage(), c.message) << c.name;
        }
        // Clears whatever the refused rebuild left at the path before the next case writes there.
        // A missing file is fine, as the result is not looked at.
        QFile::remove(path());
    }
}

TEST_F(CloudRebuildTest, aSettingsTableThatDoesNotCopyFailsTheRebuild)
{
    // The table is made again without a ban on null names, so that the live database can hold a
    // cashier the rebuild has to refuse.
    _live.db().exec("DROP TABLE cashiers");
    _live.db().exec("CREATE TABLE cashiers (id TEXT PRIMARY KEY, name TEXT)");
    _live.db().exec("INSERT INTO cashiers (id, name) VALUES ('c1', NULL)");

    try {
        rebuild({pageOf({}, "0", false)});
        FAIL() << "a half-copied cashiers table was accepted";
    } catch (const CloudRecoveryException &error) {
        // The message has to name the table, since that is the owner's one hint of which settings
        // did not come across.
        EXPECT_TRUE(error.userMessage().contains(QStringLiteral("cashiers")))
            << error.userMessage().toStdString();
    }
}

TEST_F(CloudRebuildTest, aDamagedFileIsSetAsideAndTheRebuildTakesItsName)
{
    const QString damaged = damagedFile(4096);
    FakeSyncServer server;
    server.addToken("token", "register");
    server.start();
    server.addEvent(own(EventType::creditPayment, Json{{"amount", 10}}));
    server.addEvent(own(EventType::creditPayment, Json{{"amount", 20}}));
    // One event a page makes the recovery follow a cursor over a real request, which the last
    // query, `cursor=1`, confirms at the end.
    server.setPageSize(1);
    FakeTimerFactory timers;
    const CloudRecoveryTarget target{server.base(), _live.identity, QStringLiteral("token")};

    const CloudRecoveryReport report = waitForTask(recoverDatabaseFileFromCloud(
        damaged, target.recovery(timers, ReplayTools{_after.clock, _after.ids, _hasher}), _after.clock));

    EXPECT_EQ(report.events, 2);
    // Nothing can be kept from a file that does not open, so unsent events are not carried over on
    // this road.
    EXPECT_EQ(report.kept, 0);
    SQLite::Database rebuilt(damaged.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_TRUE(SQLite::Statement(rebuilt, "SELECT 1 FROM events").executeStep());
    // The rebuilt database now has the old name. The damaged file is still beside it under a
    // longer one, so its bytes are not lost.
    const QStringList aside = QDir(_after.dir.path()).entryList({QStringLiteral("rota.db.danada-*")});
    EXPECT_EQ(aside.size(), 1);
    EXPECT_EQ(server.lastRecoverQuery(), "cursor=1");
}

namespace {

// Stands in for the parts of the register that write to the database and notes how often they were
// stopped and let go. A stop without a release is a valid end here, so the two numbers are checked
// apart.
struct PauseCounter final : RestorePause
{
    void pause() override { ++paused; }
    void resume() override { ++resumed; }
    int paused = 0;
    int resumed = 0;
};

} // namespace

TEST_F(CloudRebuildTest, theWorkingDatabaseIsReplacedOnlyWithoutAnOpenShiftAndAfterASafetyBackup)
{
    const QString folder = _after.dir.filePath(QStringLiteral("respaldos"));
    BackupService backups(_live.db(), folder, QByteArray(32, '\x21'), _live.clock);
    PauseCounter pause;
    // A recovery is moved into the call that runs it, so each attempt needs a new one with its own
    // source. `_asked` is shared by them all and keeps growing.
    const auto recovery = [&](std::vector<RecoveryPage> pages) {
        return CloudRecovery(std::make_unique<ScriptedSource>(std::move(pages), _asked), _live.identity,
                             QStringLiteral("token"), ReplayTools{_after.clock, _after.ids, _hasher});
    };
    const Json fromServer = own(EventType::creditPayment, Json{{"amount", 10}});
    _live.db().exec("UPDATE events SET sent = 1");
    // `closed_at` is not given and stays null, which makes this an open shift.
    _live.db().exec("INSERT INTO shifts (id, cashier_id, cashier_name, opened_at, opening_float, cash_total)"
                    " VALUES ('s1', 'c1', 'Ana', '2026-03-01T08:00:00.000Z', 0, 0)");

    try {
        waitForTask(
            recoverFromCloud(backups, recovery({pageOf({fromServer}, "1", false)}), pause, _live.clock, {}));
        FAIL() << "an open shift was replaced";
    } catch (const BackupException &error) {
        EXPECT_EQ(error.failure(), BackupFailure::openShift);
    }
    // The shift is looked at before anything else: no cursor was asked for and the writers were
    // not even paused, so a refusal costs the register nothing.
    EXPECT_TRUE(_asked.empty()) << "nothing is downloaded before the shift is closed";
    EXPECT_EQ(pause.paused, 0);

    _live.db().exec("UPDATE shifts SET closed_at = '2026-03-01T09:00:00.000Z'");
    std::vector<QString> phases;
    const CloudRecoveryReport report = waitForTask(recoverFromCloud(
        backups, recovery({pageOf({fromServer}, "1", false)}), pause, _live.clock,
        [&phases](const CloudRecoveryProgress &progress) { phases.push_back(progress.phase); }));

    EXPECT_EQ(report.events, 1);
    // The shift was put straight into its table and has no event behind it, so a database rebuilt
    // from events does not contain it. That makes its absence the sign that the replacement
    // happened.
    EXPECT_EQ(_live.scalar("SELECT COUNT(*) FROM shifts"), 0) << "the ledgers are the rebuilt ones";
    EXPECT_EQ(_live.scalar("SELECT COUNT(*) FROM events"), 1);
    EXPECT_EQ(backups.list().size(), 1u) << "the state before the copy is kept";
    // The safety backup is the last phase told to the owner. The copy over the working database
    // comes after it and announces no phase of its own.
    EXPECT_EQ(phases.back(), QStringLiteral("Guardando copia de seguridad…"));
    EXPECT_EQ(pause.paused, 1);
    EXPECT_EQ(pause.resumed, 0) << "the register ends next; its writers stay still";
    // The rebuild's intermediate file, which carries `nube` in its name, must be gone from the
    // backup folder afterwards.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*nube*")}).size(), 0);
}

// The copy of a whole business's file over the working database and its check take seconds: they
// run on workers while the interface only waits. The safety backup copies in short steps between the
// interface's own work.
TEST_F(CloudRebuildTest, theWorkingDatabaseIsCopiedAndCheckedOffTheInterfaceThread)
{
    BackupService backups(_live.db(), _after.dir.filePath(QStringLiteral("respaldos")),
                          QByteArray(32, '\x21'), _live.clock);
    PauseCounter pause;
    const Json fromServer = own(EventType::creditPayment, Json{{"amount", 10}});
    _live.db().exec("UPDATE events SET sent = 1");
    // Attached before the recovery begins, so the log holds the statements run on the working
    // connection together with the thread that ran each one.
    StatementLog log(_live.db());

    waitForTask(recoverFromCloud(
        backups,
        CloudRecovery(std::make_unique<ScriptedSource>(std::vector{pageOf({fromServer}, "1", false)}, _asked),
                      _live.identity, QStringLiteral("token"),
                      ReplayTools{_after.clock, _after.ids, _hasher}),
        pause, _live.clock, {}));

    // The first text belongs to the copy and the second to the check that follows it. Finding at
    // least one statement for each is required first, since a count of zero over an empty list
    // would prove nothing.
    for (const char *work : {"journal_mode", "integrity_check"}) {
        SCOPED_TRACE(work);
        const std::vector<std::thread::id> threads = log.threadsRunning(work);
        ASSERT_FALSE(threads.empty());
        EXPECT_EQ(std::count(threads.begin(), threads.end(), std::this_thread::get_id()), 0);
    }
    EXPECT_EQ(_live.scalar("SELECT COUNT(*) FROM events"), 1) << "the working database holds the rebuild";
}

TEST_F(CloudRebuildTest, aRebuiltFileReadsWithSQLitesOwnShell)
{
    const QString damaged = damagedFile(100);
    FakeSyncServer server;
    server.addToken("token", "register");
    server.start();
    server.addEvent(other("01product", "other", "org",
                          productPayload(QStringLiteral("p9"), QStringLiteral("9"), QStringLiteral("Sal"))));
    // Brings 10 units in. The two sales below take 2 units each, so the stock would read 6 if they
    // were subtracted; the expected output is one stock row with 10.0.
    server.addEvent(
        own(EventType::inventoryMovement, Json{{"productId", "p9"}, {"type", "in"}, {"quantity", 10}}));
    for (const char *receipt : {"A-000001", "A-000002"}) {
        server.addEvent(
            own(EventType::saleRecorded, salePayload(receipt, Json::array({saleLine("p9", "Sal", 2, 100)}),
                                                     Json::array({salePayment("cash", 200)}), 200)));
    }
    FakeTimerFactory timers;
    const CloudRecoveryTarget target{server.base(), _live.identity, QStringLiteral("token")};
    waitForTask(recoverDatabaseFileFromCloud(
        damaged, target.recovery(timers, ReplayTools{_after.clock, _after.ids, _hasher}), _after.clock));

    // Another program, not our own reader: what an owner would run by hand on the rebuilt file.
    QProcess shell;
    // `sqlite3` is looked up through the system's path, so it has to be installed where the tests
    // run. If it cannot start, the wait below returns false and the test ends there.
    shell.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-readonly"), damaged,
                 QStringLiteral("PRAGMA integrity_check;"
                                " SELECT COUNT(*) FROM sale_summaries WHERE source = 'events';"
                                " SELECT COUNT(*) || ' ' || SUM(quantity) FROM stock;")});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    // A business whose settings never came has its own sales take no stock, as its checkout does.
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), QStringLiteral("ok\n2\n1 10.0\n"));
}

namespace {

// A register's database file as start-up finds it, and the server's pages about it: two of the
// register's own events and another register's product.
class IncompleteHistoryTest : public CloudRebuildTest
{
protected:
    // A page that carries the register's block, whose last number the server says is `lastSequence`.
    static RecoveryPage withBlock(RecoveryPage page, qint64 lastSequence)
    {
        // The page is taken by value, so the caller's copy keeps its own block. Giving a number
        // above the events delivered is how a test builds a log that came up short.
        page.hasRegisterBlock = true;
        page.lastSequence = lastSequence;
        return page;
    }

    IncompleteHistoryTest()
    {
        // The three payments get the numbers 1, 2 and 3, which the messages about missing
        // operations are counted against.
        for (qint64 amount : {10, 20, 30}) {
            _own.push_back(own(EventType::creditPayment, Json{{"amount", amount}}));
        }
        _live.db().exec("UPDATE events SET sent = 1");
        _file = _after.dir.filePath(QStringLiteral("tienda.db"));
        // `VACUUM INTO` writes a complete separate database file. From here on `_file` and the
        // live database go their own ways: what a test adds to `_live` does not appear in the
        // file.
        _live.db().exec("VACUUM INTO '" + _file.toStdString() + "'");
    }

    CloudRecovery recovery(std::vector<RecoveryPage> pages)
    {
        return CloudRecovery(std::make_unique<ScriptedSource>(std::move(pages), _asked), _live.identity,
                             QStringLiteral("token"), ReplayTools{_after.clock, _after.ids, _hasher});
    }

    // What a retry finds: the file as it was, nothing beside it.
    void expectNothingReplaced()
    {
        // The count alone would not do, because a full rebuild also holds three events. The second
        // check covers that: replacing the file leaves the old one beside it under `tienda.db.`
        // and more. SQLite's own companions end in `-wal` or `-shm`, without that dot, and are not
        // matched.
        SQLite::Database file(_file.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement count(file, "SELECT COUNT(*) FROM events");
        count.executeStep();
        EXPECT_EQ(count.getColumn(0).getInt(), 3);
        EXPECT_EQ(QDir(_after.dir.path()).entryList({QStringLiteral("tienda.db.*")}), QStringList());
    }

    // The server holds the register's three events, one a page.
    void serveTheLog(FakeSyncServer &server)
    {
        server.addToken("token", "register");
        server.start();
        for (const Json &event : _own) {
            server.addEvent(event);
        }
        // Three events at one a page make three requests, which gives the tests a moment between
        // pages to fail, hang or cancel in.
        server.setPageSize(1);
    }

    QCoro::Task<CloudRecoveryReport> recoverFrom(const FakeSyncServer &server, TimerFactory &timers,
                                                 CloudRecoveryProgressCallback onProgress = {},
                                                 CloudRecoveryStop stop = {})
    {
        // This is a plain function, not a coroutine: `target` is gone at the return while the
        // caller still awaits the task. `timers`, passed by reference, has to stay alive until
        // that task is done.
        const CloudRecoveryTarget target{server.base(), _live.identity, QStringLiteral("token")};
        return recoverDatabaseFileFromCloud(
            _file, target.recovery(timers, ReplayTools{_after.clock, _after.ids, _hasher}), _after.clock,
            std::move(onProgress), std::move(stop));
    }

    // More events than the rebuild takes at once, so that each pass tells its progress before it
    // ends: drawer movements outside any shift, which change nothing, the server's alone.
    std::vector<Json> longLog() const
    {
        std::vector<Json> log = _own;
        // Adds 2100 events to the 3 own ones, 2103 in all, numbered without a gap. Each is a copy
        // of the last own event, so it belongs to the same register and business, with an id of
        // its own so that it is not taken for a duplicate.
        for (int n = 4; n <= 2103; ++n) {
            Json event = _own.back();
            event["id"] = "01extra" + std::to_string(n);
            event["type"] = "register.cash_movement";
            event["sequence"] = n;
            event["payload"] = Json{{"type", "deposit"}, {"amount", 1}};
            log.push_back(std::move(event));
        }
        return log;
    }

    // A closed shift a rebuild would not bring back: the working database shows whether it was
    // replaced.
    void closeAShiftTheServerDoesNotHold()
    {
        // The shift has to be closed, because an open one makes `recoverFromCloud` refuse before
        // it starts.
        _live.db().exec("INSERT INTO shifts (id, cashier_id, cashier_name, opened_at, opening_float,"
                        " cash_total, closed_at) VALUES ('s1', 'c1', 'Ana', '2026-03-01T08:00:00.000Z', 0, 0,"
                        " '2026-03-01T09:00:00.000Z')");
    }

    void serveALongLog(FakeSyncServer &server) const
    {
        server.addToken("token", "register");
        server.start();
        for (const Json &event : longLog()) {
            server.addEvent(event);
        }
        // 2103 events make three pages of 1000, 1000 and 103.
        server.setPageSize(1000);
    }

    // The server's view of the register's log, in order of their numbers from 1 to 3.
    std::vector<Json> _own;
    // The database file being recovered. It starts with the same three events, all sent.
    QString _file;
};

} // namespace

TEST_F(IncompleteHistoryTest, aHistoryThatCameIncompleteReplacesNothingAndSaysSo)
{
    const Json product =
        other("01product", "other", "org", Json{{"id", "p9"}, {"code", "9"}, {"description", "Sal"}});
    // `pageOf` gives a last page the register's block, so it is taken away here to act out a log
    // that simply stops.
    RecoveryPage cut = pageOf({}, "2", false);
    cut.hasRegisterBlock = false;
    struct Case
    {
        const char *name;
        std::vector<RecoveryPage> pages;
        // Empty for the case that expects the message about a repeated cursor in place of one
        // about an incomplete history.
        QString says;
    };
    // In the unreadable event's case all three own events arrive as well, so the count is right
    // and the broken one alone must stop the rebuild. The garbage has no id and is named by its
    // place in the whole download: it follows one good event, so it is number 2, though it is
    // first on its page. The last case returns to `0`, the cursor of the very first request, so
    // cursors have to be remembered further back than the previous one.
    const std::vector<Case> cases{
        {"a log cut at a page boundary, without the register's block",
         {pageOf({_own[0], _own[1]}, "1", true), cut},
         QStringLiteral("falta el bloque de esta caja")},
        {"the block says more than arrived",
         {pageOf({_own[0], _own[1]}, "1", true), withBlock(pageOf({product}, "2", false), 3)},
         QStringLiteral("llegaron 2 de las 3 operaciones de esta caja")},
        {"a page of events that do not read",
         {pageOf({Json{{"id", "01broken"}, {"type", "no.such"}}}, "1", true),
          withBlock(pageOf(_own, "2", false), 3)},
         QStringLiteral("un evento no se pudo leer: 01broken")},
        {"garbage in the middle of the log",
         {pageOf({_own[0]}, "1", true), pageOf({Json::array({1}), Json("basura")}, "2", true),
          withBlock(pageOf({_own[1], _own[2]}, "3", false), 3)},
         QStringLiteral("un evento no se pudo leer: evento 2 de la descarga")},
        {"a cursor that comes back", {pageOf({_own[0]}, "5", true), pageOf({_own[1]}, "0", true)}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            waitForTask(recoverDatabaseFileFromCloud(_file, recovery(c.pages), _after.clock));
            ADD_FAILURE() << "accepted";
        } catch (const CloudRecoveryException &error) {
            EXPECT_EQ(error.userMessage(), c.says.isEmpty()
                                               ? CloudRecoveryMessages::repeatedCursor()
                                               : CloudRecoveryMessages::incompleteHistory(c.says));
        }
        expectNothingReplaced();
    }

    // The same file is used again after all the refusals. Three own events and the product make 4,
    // and the other register's product does not count towards this register's last number.
    const CloudRecoveryReport report = waitForTask(recoverDatabaseFileFromCloud(
        _file, recovery({pageOf({_own[0], product}, "1", true), pageOf({_own[1], _own[2]}, "2", false)}),
        _after.clock));
    EXPECT_EQ(report.events, 4) << "the retry against a whole log succeeds";
}

// A hole below the server's last number may be events it refused: the owner may rebuild without
// them. A log whose end did not come is cut, and no word of the owner's makes it whole.
TEST_F(IncompleteHistoryTest, onlyHolesBelowTheServersLastNumberAreLeftOutAndOnlyOnTheOwnersWord)
{
    // A fourth own event that exists only at the server. It needs an id and a number of its own,
    // since the rest is copied from the third.
    Json fourth = _own[2];
    fourth["id"] = "01fourth000000000000000000";
    fourth["sequence"] = 4;
    RecoveryPage noBlock = pageOf({_own[0], _own[1], _own[2]}, "2", false);
    noBlock.hasRegisterBlock = false;
    struct Case
    {
        const char *name;
        std::vector<RecoveryPage> pages;
        QString says;
    };
    // None of these reaches the server's last number, or the block is missing so that there is no
    // such number. In the third, events 1 and 3 of 5 came: there is a hole at 2, but 4 and 5 are
    // missing at the end, and that decides it.
    const std::vector<Case> cut{
        {"without the register's block", {noBlock}, QStringLiteral("falta el bloque de esta caja")},
        {"the last number missing",
         {withBlock(pageOf({_own[0], _own[1]}, "1", false), 3)},
         QStringLiteral("llegaron 2 de las 3 operaciones de esta caja")},
        {"a hole and the last numbers missing",
         {withBlock(pageOf({_own[0], _own[2]}, "1", false), 5)},
         QStringLiteral("llegaron 2 de las 5 operaciones de esta caja")},
        {"no number of this register at all",
         {withBlock(pageOf({}, "1", false), 3)},
         QStringLiteral("llegaron 0 de las 3 operaciones de esta caja")},
    };
    for (const Case &c : cut) {
        SCOPED_TRACE(c.name);
        CloudRecovery accepting = recovery(c.pages);
        // Allows far more than any of these logs lacks, so a refusal cannot be for want of the
        // owner's permission.
        accepting.acceptMissing(100);
        try {
            waitForTask(recoverDatabaseFileFromCloud(_file, std::move(accepting), _after.clock));
            ADD_FAILURE() << "a cut log was taken for the whole";
        } catch (const CloudRecoveryException &error) {
            EXPECT_EQ(error.userMessage(), CloudRecoveryMessages::incompleteHistory(c.says));
            // Zero tells the caller not to ask the owner whether to go on without the missing
            // events.
            EXPECT_EQ(error.missingOperations(), 0) << "nothing to offer the owner";
        }
        expectNothingReplaced();
    }

    // Numbers 2 and 4 arrive and the block says 4. The end of the log is there, and 1 and 3 are
    // the two holes.
    const std::vector<RecoveryPage> holes{pageOf({_own[1]}, "1", true),
                                          withBlock(pageOf({fourth}, "2", false), 4)};
    try {
        waitForTask(recoverDatabaseFileFromCloud(_file, recovery(holes), _after.clock));
        ADD_FAILURE() << "holes were left out without a word";
    } catch (const CloudRecoveryException &error) {
        EXPECT_EQ(error.userMessage(), CloudRecoveryMessages::holesInHistory(2, 4));
        EXPECT_EQ(error.missingOperations(), 2);
    }
    expectNothingReplaced();

    CloudRecovery accepting = recovery(holes);
    // The owner agrees to exactly the 2 holes the refusal above counted. The report then gives
    // both sides: 2 events rebuilt and 2 missing.
    accepting.acceptMissing(2);
    const CloudRecoveryReport report =
        waitForTask(recoverDatabaseFileFromCloud(_file, std::move(accepting), _after.clock));
    EXPECT_EQ(report.events, 2);
    EXPECT_EQ(report.missing, 2);
}

TEST_F(IncompleteHistoryTest, aServerThatFailsOrDiesMidLogReplacesNothingAndTheRetrySucceeds)
{
    FakeSyncServer server;
    serveTheLog(server);
    FakeTimerFactory timers;
    // Each call reads the server's address again, so the last attempt finds the server after it
    // was stopped and started.
    const auto recover = [&] { return recoverFrom(server, timers); };

    server.failWith(FakeSyncServer::Stage::recover, 500, R"({"error":"El servidor está en mantenimiento"})");
    EXPECT_THROW(waitForTask(recover()), SyncServerError);
    expectNothingReplaced();

    // The server dies while it owes the second page.
    server.hang(FakeSyncServer::Stage::recover, false, 1);
    QTimer watch;
    // The server is stopped only once it is holding a request, which means the first page was
    // already delivered. Stopping it on a fixed delay could hit before the download began. The
    // timer is stopped first, so this happens once.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (server.isHolding()) {
            watch.stop();
            server.stop();
        }
    });
    watch.start(5);
    // Which exception a broken connection becomes is not the point here, so any will do; what
    // counts is the untouched file checked next.
    EXPECT_ANY_THROW(waitForTask(recover()));
    expectNothingReplaced();

    server.start();
    EXPECT_EQ(waitForTask(recover()).events, 3);
}

TEST_F(IncompleteHistoryTest, theOwnerCanStopARecoveryAndNothingIsReplaced)
{
    // Shared between the callback that asks for the stop and the recovery that looks at it.
    auto stop = std::make_shared<RecoveryStop>();
    std::vector<CloudRecoveryProgress> seen;
    try {
        waitForTask(recoverDatabaseFileFromCloud(
            _file, recovery({pageOf({_own[0]}, "1", true), pageOf({_own[1], _own[2]}, "2", false)}),
            _after.clock,
            [&](const CloudRecoveryProgress &progress) {
                seen.push_back(progress);
                // Asks for the stop as soon as one page is in, while the source still has another
                // to give.
                if (progress.pages == 1) {
                    stop->request();
                }
            },
            stop));
        ADD_FAILURE() << "a cancelled recovery went on";
    } catch (const CloudRecoveryException &error) {
        EXPECT_EQ(error.userMessage(), CloudRecoveryMessages::cancelled());
    }
    EXPECT_EQ(_asked.size(), 1u) << "no page is asked after the owner cancels";
    expectNothingReplaced();
}

TEST_F(IncompleteHistoryTest, theRebuildReportsEventsDoneOfTheTotalOffTheInterfaceThread)
{
    std::vector<CloudRecoveryProgress> seen;
    const Qt::HANDLE interface = QThread::currentThreadId();
    bool elsewhere = false;
    waitForTask(
        recoverDatabaseFileFromCloud(_file, recovery({pageOf({_own[0], _own[1], _own[2]}, "1", false)}),
                                     _after.clock, [&](const CloudRecoveryProgress &progress) {
                                         // Once set it stays set, so a single call on a wrong
                                         // thread is not hidden by later ones on the right thread.
                                         elsewhere = elsewhere || QThread::currentThreadId() != interface;
                                         seen.push_back(progress);
                                     }));
    // The rebuild's last reports may still be queued for this thread when the task ends; this
    // delivers them before `seen` is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(elsewhere) << "progress reaches the callback on the thread that asked";
    ASSERT_FALSE(seen.empty());
    // One page was downloaded and 3 of 3 events were done. The report of the full total has to be
    // the last one.
    EXPECT_EQ(seen.back(), (CloudRecoveryProgress{CloudRecoveryMessages::rebuilding(), 1, 3, 3}));
}

namespace {

// What a server sends for one request of the log: a status, a body, and whether it dies half way
// through that body.
struct RawAnswer
{
    int status = 200;
    std::string body;
    bool diesMidPage = false;
};

// Without `lastSequence` the whole `register` object is left out, not sent as null, because its
// absence is what the recovery has to notice. The other helper gives a block to last pages alone;
// here any page can carry one.
RawAnswer rawPage(const std::vector<Json> &events, const char *cursor, bool hasMore,
                  std::optional<qint64> lastSequence)
{
    Json page{{"events", events}, {"cursor", cursor}, {"hasMore", hasMore}};
    if (lastSequence) {
        page["register"] =
            Json{{"receiptPrefix", "A"}, {"lastReceiptSequence", nullptr}, {"lastSequence", *lastSequence}};
    }
    return RawAnswer{200, page.dump(), false};
}

// A server on a real socket answering the recovery's requests in the order given.
class ScriptedServer
{
public:
    ScriptedServer()
    {
        _http.server().Get("/sync/recover", [this](const httplib::Request &, httplib::Response &response) {
            RawAnswer answer;
            {
                // Requests are handled on the HTTP server's threads while the test sets the
                // answers on its own. The lock covers taking one answer out; the reply is then
                // written from the local copy.
                std::lock_guard lock(_mutex);
                ++requests;
                if (_answers.empty()) {
                    // A recovery that asks for more pages than were scripted gets an error of its
                    // own, so it fails with this text and does not hang.
                    answer = RawAnswer{599, R"({"error":"la prueba no esperaba otra página"})", false};
                } else {
                    answer = _answers.front();
                    _answers.erase(_answers.begin());
                }
            }
            response.status = answer.status;
            if (!answer.diesMidPage) {
                response.set_content(answer.body, "application/json");
                return;
            }
            // The head promises the whole page; half of it comes and the connection closes.
            const std::string half = answer.body.substr(0, answer.body.size() / 2);
            // The full length is announced, so the client can tell that the body stopped short and
            // does not take the half for a complete page.
            response.set_content_provider(answer.body.size(), "application/json",
                                          [half](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                              if (offset == 0) {
                                                  sink.write(half.data(), half.size());
                                              }
                                              // False makes the HTTP library give the response up
                                              // and close the connection with the rest unsent.
                                              return false;
                                          });
        });
        _http.start();
    }

    void answer(std::vector<RawAnswer> answers)
    {
        std::lock_guard lock(_mutex);
        _answers = std::move(answers);
        // Counts from each new script on, so a test can compare it with the number of answers it
        // gave.
        requests = 0;
    }

    QString base() const { return _http.base(); }

    int requests = 0;

private:
    LocalHttpServer _http;
    std::mutex _mutex;
    std::vector<RawAnswer> _answers;
};

} // namespace

// Every way a server can leave the register's log incomplete, sent over a real socket: the file is
// left as it was, the owner reads why, and a retry against a whole log rebuilds it.
TEST_F(IncompleteHistoryTest, eachIncompleteAnswerOfARealServerReplacesNothingSaysWhyAndTheRetrySucceeds)
{
    const Json product =
        other("01product", "other", "org", Json{{"id", "p9"}, {"code", "9"}, {"description", "Sal"}});
    // Both pages carry a block saying 3, the register's last number. The product makes the fourth
    // event of the download.
    const std::vector<RawAnswer> whole{rawPage({_own[0], product}, "1", true, 3),
                                       rawPage({_own[1], _own[2]}, "2", false, 3)};
    struct Case
    {
        const char *name;
        std::vector<RawAnswer> answers;
        QString says;
    };
    // The cursor that comes back has two spare answers, so a recovery that kept going round would
    // be caught by the message or the request count and not by the end of the script. In the case
    // of the missing number, 1 and 3 arrive of 3, so the log is whole at its end and has one hole,
    // with a message of its own.
    const std::vector<Case> cases{
        {"a log cut at a page boundary, without the register's block",
         {rawPage({_own[0], _own[1]}, "1", true, std::nullopt), rawPage({}, "2", false, std::nullopt)},
         CloudRecoveryMessages::incompleteHistory(QStringLiteral("falta el bloque de esta caja"))},
        {"a log cut at a page boundary, with a block saying more",
         {rawPage({_own[0], _own[1]}, "1", true, 3), rawPage({}, "2", false, 3)},
         CloudRecoveryMessages::incompleteHistory(
             QStringLiteral("llegaron 2 de las 3 operaciones de esta caja"))},
        {"a page of events that do not read",
         {rawPage({Json{{"id", "01broken"}, {"type", "no.such"}}}, "1", true, 3),
          rawPage(_own, "2", false, 3)},
         CloudRecoveryMessages::incompleteHistory(QStringLiteral("un evento no se pudo leer: 01broken"))},
        {"garbage in the middle of the log",
         {rawPage({_own[0]}, "1", true, 3), rawPage({Json::array({1}), Json("basura")}, "2", true, 3),
          rawPage({_own[1], _own[2]}, "3", false, 3)},
         CloudRecoveryMessages::incompleteHistory(
             QStringLiteral("un evento no se pudo leer: evento 2 de la descarga"))},
        {"a number missing below the last, which only the owner's word lets go",
         {rawPage({_own[0], product}, "1", true, 3), rawPage({_own[2]}, "2", false, 3)},
         CloudRecoveryMessages::holesInHistory(1, 3)},
        {"a cursor that comes back",
         {rawPage({_own[0]}, "5", true, 3), rawPage({_own[1]}, "0", true, 3),
          rawPage({_own[0]}, "5", true, 3), rawPage({_own[1]}, "0", true, 3)},
         CloudRecoveryMessages::repeatedCursor()},
        {"a server error",
         {RawAnswer{500, R"({"error":"El servidor está en mantenimiento"})", false}},
         QStringLiteral("El servidor está en mantenimiento")},
        {"a server that dies in the middle of a page",
         {rawPage({_own[0]}, "1", true, 3),
          RawAnswer{200, rawPage({_own[1], _own[2]}, "2", false, 3).body, true}},
         QStringLiteral(
             "No se pudo completar la comunicación con el servidor: se cortó o no contestó. Revisa "
             "que haya internet; si lo hay, el servidor no está respondiendo. Intenta de nuevo en "
             "unos minutos.")},
    };
    ScriptedServer server;
    FakeTimerFactory timers;
    const CloudRecoveryTarget target{server.base(), _live.identity, QStringLiteral("token")};
    int copy = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case recovers its own copy of the file, because the successful retry at the end of
        // a case replaces it.
        const QString file = _after.dir.filePath(QStringLiteral("caso-%1.db").arg(++copy));
        ASSERT_TRUE(QFile::copy(_file, file));
        server.answer(c.answers);
        try {
            waitForTask(recoverDatabaseFileFromCloud(
                file, target.recovery(timers, ReplayTools{_after.clock, _after.ids, _hasher}), _after.clock));
            ADD_FAILURE() << "accepted";
        } catch (...) {
            // The cases fail with exceptions of different types. Passing whatever came to
            // `describeCloudError` compares the one thing they share, the text the owner reads.
            EXPECT_EQ(describeCloudError(std::current_exception()), c.says);
        }
        // Fewer requests are allowed, since a recovery may give up before the script ends; more
        // would mean that it went on after it should have stopped.
        EXPECT_LE(server.requests, static_cast<int>(c.answers.size()));
        {
            // The braces close this connection before the retry below puts another file in this
            // one's place.
            SQLite::Database left(file.toStdString(), SQLite::OPEN_READONLY);
            EXPECT_EQ(left.execAndGet("SELECT COUNT(*) FROM events").getInt(), 3) << "the file as it was";
        }
        EXPECT_EQ(QDir(_after.dir.path()).entryList({QFileInfo(file).fileName() + QStringLiteral(".*")}),
                  QStringList());

        // The same server and the same file as in the failed attempt, so the retry also shows that
        // nothing from that attempt stands in its way.
        server.answer(whole);
        EXPECT_EQ(
            waitForTask(recoverDatabaseFileFromCloud(
                            file, target.recovery(timers, ReplayTools{_after.clock, _after.ids, _hasher}),
                            _after.clock))
                .events,
            4)
            << "the retry against a whole log";
    }
}

// Once the rebuild was copied over the working database, a failure can no longer say nothing
// changed: it says so, and synchronisation and the scheduler stay still for the session to end.
TEST_F(CloudRebuildTest, aFailureAfterTheCopySaysTheRegisterChangedAndKeepsTheOthersPaused)
{
    const QString folder = _after.dir.filePath(QStringLiteral("respaldos"));
    BackupService backups(_live.db(), folder, QByteArray(32, '\x21'), _live.clock);
    PauseCounter pause;
    const Json fromServer = own(EventType::creditPayment, Json{{"amount", 10}});
    _live.db().exec("UPDATE events SET sent = 1");
    // Makes the integrity check on the working database fail, which happens after the copy. It is
    // held by pointer so that it can be lifted before the database is used again.
    auto refusal = std::make_unique<IntegrityCheckRefusal>(_live.db());

    try {
        waitForTask(recoverFromCloud(
            backups,
            CloudRecovery(
                std::make_unique<ScriptedSource>(std::vector{pageOf({fromServer}, "1", false)}, _asked),
                _live.identity, QStringLiteral("token"), ReplayTools{_after.clock, _after.ids, _hasher}),
            pause, _live.clock, {}));
        ADD_FAILURE() << "the failed check went unsaid";
    } catch (const CloudRecoveryException &error) {
        EXPECT_TRUE(error.changedRegister());
        // The reason for the failed check follows this opening, so only the beginning is compared.
        EXPECT_TRUE(error.userMessage().startsWith(
            QStringLiteral("La caja ya se cambió con lo recuperado, pero la revisión final falló: ")))
            << error.userMessage().toStdString();
    }
    // Shows that the failure came from the final check and not from an earlier step that would
    // have left the register as it was.
    EXPECT_TRUE(refusal->reached());
    refusal.reset();
    EXPECT_EQ(pause.paused, 1);
    EXPECT_EQ(pause.resumed, 0) << "the writers stay still over a database that no longer matches them";
    EXPECT_EQ(backups.list().size(), 1u) << "the state before the copy is kept";
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*nube*")}, QDir::Files | QDir::Hidden).size(), 0);
}

// The owner's "Cancelar" ends the download at once, whatever the server is doing: the register's
// real timers would end a silent server only after its request's time-out, many seconds later.
TEST_F(IncompleteHistoryTest, theOwnersCancelEndsTheDownloadAtOnceWhateverTheServerDoes)
{
    struct Case
    {
        const char *name;
        // Run after the server has started and holds the log, and before the recovery's first
        // request.
        std::function<void(FakeSyncServer &)> misbehave;
        // When the owner presses "Cancelar".
        std::function<bool(const FakeSyncServer &)> cancelWhen;
    };
    const Case cases[] = {
        {"frozen half way through a page",
         [](FakeSyncServer &server) {
             // The cancel waits until some of the page's bytes have gone out, so it lands in the
             // middle of a body. The other case lands before a response has even begun.
             server.misbehave(FakeSyncServer::Stage::recover, FakeSyncServer::Misbehaviour::frozen);
         },
         [](const FakeSyncServer &server) { return server.misbehavedBytes() > 0; }},
        {"silent before the second page's head",
         [](FakeSyncServer &server) { server.hang(FakeSyncServer::Stage::recover, false, 1); },
         [](const FakeSyncServer &server) { return server.isHolding(); }},
    };
    // The register's own timers: without the cancel only the request's time-out would end the wait.
    QtTimerFactory timers;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSyncServer server;
        serveTheLog(server);
        c.misbehave(server);
        auto stop = std::make_shared<RecoveryStop>();
        // Not valid until it is started, so it serves both as the mark that the owner has already
        // cancelled and as the clock for how long the recovery took to end after that.
        QElapsedTimer sinceCancel;
        QTimer owner;
        QObject::connect(&owner, &QTimer::timeout, [&] {
            if (!sinceCancel.isValid() && c.cancelWhen(server)) {
                sinceCancel.start();
                stop->request();
            }
        });
        owner.start(5);
        try {
            waitForTask(recoverFrom(server, timers, {}, stop));
            ADD_FAILURE() << "a cancelled recovery went on";
        } catch (const CloudRecoveryException &error) {
            EXPECT_EQ(error.userMessage(), CloudRecoveryMessages::cancelled());
        } catch (const std::exception &error) {
            // A time-out would arrive here as another exception. It is recorded as a failure of
            // its own, so a download that merely ran out of time does not pass for a cancelled
            // one.
            ADD_FAILURE() << "not the cancellation: " << error.what();
        }
        // Without a started timer the elapsed time below would mean nothing, so the test ends here
        // if the moment did not come.
        ASSERT_TRUE(sinceCancel.isValid());
        // Generous for a loaded machine, far below the request's own time-out.
        EXPECT_LT(sinceCancel.elapsed(), 10000);
        expectNothingReplaced();
    }

    FakeSyncServer server;
    serveTheLog(server);
    EXPECT_EQ(waitForTask(recoverFrom(server, timers)).events, 3) << "the retry succeeds";
}

namespace {

// When the owner presses "Cancelar", told by the recovery's own progress and those before it.
struct CancelMoment
{
    const char *name;
    // Gets the report in hand and the earlier ones, without the current one among them.
    std::function<bool(const CloudRecoveryProgress &, const std::vector<CloudRecoveryProgress> &)> when;
};

// The rebuild's bar goes through five passes, a fifth of the total each: checking what came, the
// business's records, the summaries of the register's own sales, the ledgers, and the check and
// close of the rebuilt file.
bool rebuildingInFifth(int fifth, const CloudRecoveryProgress &progress,
                       const std::vector<CloudRecoveryProgress> &before)
{
    const auto rebuilding = [](const CloudRecoveryProgress &step) {
        // Reports with a total of 0 are left out; with them the limits below would all be 0.
        return step.phase == CloudRecoveryMessages::rebuilding() && step.total > 0;
    };
    // Asks for an earlier report at exactly the end of the previous pass, so a bar that jumped
    // over the limit does not count. With 2103 events the third pass runs from 2 * 2103 / 5 = 841
    // to 3 * 2103 / 5 = 1261 in whole numbers: 841 must have been told before, and the current
    // report must lie strictly between the two.
    const bool fifthsBeforeDone =
        std::any_of(before.begin(), before.end(), [&](const CloudRecoveryProgress &step) {
            return rebuilding(step) && step.events == (fifth - 1) * step.total / 5;
        });
    return rebuilding(progress) && fifthsBeforeDone && progress.events > (fifth - 1) * progress.total / 5
           && progress.events < fifth * progress.total / 5;
}

bool summarisingTheOwnSales(const CloudRecoveryProgress &progress,
                            const std::vector<CloudRecoveryProgress> &before)
{
    // With the long log of 2103 events this holds for reports between 841 and 1261.
    return rebuildingInFifth(3, progress, before);
}

bool projectingTheLedgers(const CloudRecoveryProgress &progress,
                          const std::vector<CloudRecoveryProgress> &before)
{
    // With the long log of 2103 events this holds for reports between 1261 and 1682.
    return rebuildingInFifth(4, progress, before);
}

} // namespace

// "Cancelar" holds until the rebuilt file takes the database's place: pressed while pages come,
// while the own sales are summarised, while the ledgers are projected or once everything was
// rebuilt, nothing is replaced, on the road
// over a lost database and on the one over the working database, and the owner is told it was
// cancelled.
TEST_F(IncompleteHistoryTest, theOwnersCancelAtAnyMomentReplacesNothingOnEitherRoad)
{
    closeAShiftTheServerDoesNotHold();
    FakeSyncServer server;
    serveALongLog(server);
    FakeTimerFactory timers;
    const CloudRecoveryTarget target{server.base(), _live.identity, QStringLiteral("token")};
    const QString folder = _after.dir.filePath(QStringLiteral("respaldos"));
    BackupService backups(_live.db(), folder, QByteArray(32, '\x21'), _live.clock);

    // Takes the task by value and waits for it here, so each case below is over before the next
    // one starts.
    const auto expectCancelled = [](QCoro::Task<CloudRecoveryReport> recovering) {
        try {
            waitForTask(std::move(recovering));
            ADD_FAILURE() << "a cancelled recovery went on";
        } catch (const CloudRecoveryException &error) {
            EXPECT_EQ(error.userMessage(), CloudRecoveryMessages::cancelled());
        }
    };
    const CancelMoment download{"while pages come", [](const CloudRecoveryProgress &progress, const auto &) {
                                    return progress.phase == CloudRecoveryMessages::downloading()
                                           && progress.pages == 1;
                                }};
    const CancelMoment projection{"while the ledgers are projected", projectingTheLedgers};
    const CancelMoment summaries{"while the own sales are summarised", summarisingTheOwnSales};
    // The file is complete at this point but has not yet taken the database's place. It is the
    // last report of this road, and a cancel must still count.
    const CancelMoment rebuilt{"once the lost database's file was rebuilt",
                               [](const CloudRecoveryProgress &progress, const auto &) {
                                   return progress.phase == CloudRecoveryMessages::rebuilding()
                                          && progress.total > 0 && progress.events == progress.total;
                               }};
    // The last phase before the working database is written over, and so the last chance to cancel
    // on that road.
    const CancelMoment backingUp{"while the safety backup is written before the copy",
                                 [](const CloudRecoveryProgress &progress, const auto &) {
                                     return progress.phase == CloudRecoveryMessages::savingBackup();
                                 }};
    const auto reporting = [](const CancelMoment &moment, const CloudRecoveryStop &stop) {
        // The history is held by a shared pointer because the callback may be copied: all copies
        // then add to one list, and the lambda can change it without being mutable.
        return [moment, stop, seen = std::make_shared<std::vector<CloudRecoveryProgress>>()](
                   const CloudRecoveryProgress &progress) {
            // Looks at the moment before adding the report to the history, so `when` sees earlier
            // reports alone. Once the stop was asked for, the condition is not looked at again.
            if (!stop->isRequested() && moment.when(progress, *seen)) {
                stop->request();
            }
            seen->push_back(progress);
        };
    };

    for (const CancelMoment &moment : {download, summaries, projection, rebuilt}) {
        SCOPED_TRACE(std::string("lost database, ") + moment.name);
        auto stop = std::make_shared<RecoveryStop>();
        expectCancelled(recoverDatabaseFileFromCloud(
            _file, target.recovery(timers, ReplayTools{_after.clock, _after.ids, _hasher}), _after.clock,
            reporting(moment, stop), stop));
        EXPECT_TRUE(stop->isRequested());
        expectNothingReplaced();
    }
    for (const CancelMoment &moment : {download, summaries, projection, backingUp}) {
        SCOPED_TRACE(std::string("working database, ") + moment.name);
        auto stop = std::make_shared<RecoveryStop>();
        PauseCounter pause;
        expectCancelled(
            recoverFromCloud(backups, target.recovery(timers, ReplayTools{_after.clock, _after.ids, _hasher}),
                             pause, _live.clock, reporting(moment, stop), stop));
        EXPECT_TRUE(stop->isRequested());
        // The shift has no event at the server, so its one row can be there only if the old
        // database still is.
        EXPECT_EQ(_live.scalar("SELECT COUNT(*) FROM shifts"), 1) << "the working database was replaced";
        // Unlike a failure after the copy, a cancel before it lets the writers go again. This
        // holds for each of the four moments, the download included.
        EXPECT_EQ(pause.resumed, 1) << "the register's writers go on";
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*nube*")}, QDir::Files | QDir::Hidden).size(), 0);
    }

    // The counterpart to the cases above: left alone, the same recovery does remove the shift, so
    // its presence there was a real sign.
    PauseCounter pause;
    waitForTask(recoverFromCloud(backups,
                                 target.recovery(timers, ReplayTools{_after.clock, _after.ids, _hasher}),
                                 pause, _live.clock, {}));
    EXPECT_EQ(_live.scalar("SELECT COUNT(*) FROM shifts"), 0)
        << "without a cancel the same recovery replaces";
}

namespace {

// Moments inside the rebuild's longest steps without a pass of the log: the statement the rebuild's
// thread is held at.
struct HeldMoment
{
    const char *name;
    // Receives the text of a statement about to run and says whether to hold the rebuild there.
    RebuildStatementGate::Pick holdAt;
};

bool startsWith(std::string_view sql, std::string_view start)
{
    // `substr` gives at most what there is, so a statement shorter than `start` simply compares as
    // different.
    return sql.substr(0, start.size()) == start;
}

const HeldMoment checkingWhatCame{"while the downloaded events are checked", [](std::string_view sql) {
                                      return startsWith(sql, "INSERT OR IGNORE INTO events");
                                  }};
// The register's log is the rebuilt file's largest table here: its check takes the longest.
const HeldMoment checkingTheFile{"while the rebuilt file is checked", [](std::string_view sql) {
                                     return sql == "PRAGMA integrity_check"
                                            || (sql.find("integrity_check") != std::string_view::npos
                                                && sql.find("'events'") != std::string_view::npos);
                                 }};
// In write-ahead mode changes are gathered in a separate log; the checkpoint moves them into the
// database file itself.
const HeldMoment closingTheFile{"while the rebuilt file's log is copied into it", [](std::string_view sql) {
                                    return startsWith(sql, "PRAGMA wal_checkpoint");
                                }};

// Acts once the gate holds the rebuild, on this thread, with every progress report sent so far
// delivered first; then lets the rebuild go on.
class ActWhenHeld final
{
public:
    // `gate` is captured by reference and has to outlive this object, so callers declare the gate
    // first. The timer fires only while the creating thread runs its event loop, which it does
    // while waiting for the task.
    ActWhenHeld(RebuildStatementGate &gate, std::function<void()> act)
    {
        QObject::connect(&_poll, &QTimer::timeout, [&gate, act = std::move(act), this] {
            if (!_acted && gate.isHolding()) {
                // Set before anything is delivered or done, so a further tick cannot act a second
                // time.
                _acted = true;
                // Reports sent from the rebuild's thread wait in this thread's queue; without this
                // `act` could see an older state than the one the rebuild is held at.
                QCoreApplication::sendPostedEvents();
                act();
                // Comes last, so the rebuild's next statement is certain to run after `act` has
                // finished.
                gate.release();
            }
        });
        _poll.start(2);
    }
    bool acted() const { return _acted; }

private:
    QTimer _poll;
    bool _acted = false;
};

} // namespace

// "Cancelar" pressed while the rebuild checks what came, checks the file it wrote or copies its log
// into it stops it at once, on both roads: no other event is written, the check in hand gives no
// verdict and nothing else runs, and nothing is replaced.
TEST_F(IncompleteHistoryTest, theOwnersCancelInsideTheRebuildsLongStepsStopsItAtOnce)
{
    closeAShiftTheServerDoesNotHold();
    FakeSyncServer server;
    serveALongLog(server);
    FakeTimerFactory timers;
    const CloudRecoveryTarget target{server.base(), _live.identity, QStringLiteral("token")};
    const QString folder = _after.dir.filePath(QStringLiteral("respaldos"));
    BackupService backups(_live.db(), folder, QByteArray(32, '\x21'), _live.clock);
    enum class Road { lostDatabase, workingDatabase };

    // Two roads by three moments, six recoveries in all, each with its own stop, gate and pause.
    for (const Road road : {Road::lostDatabase, Road::workingDatabase}) {
        for (const HeldMoment &moment : {checkingWhatCame, checkingTheFile, closingTheFile}) {
            SCOPED_TRACE(std::string(road == Road::lostDatabase ? "lost database, " : "working database, ")
                         + moment.name);
            auto stop = std::make_shared<RecoveryStop>();
            RebuildStatementGate gate(moment.holdAt);
            const ActWhenHeld owner(gate, [stop] { stop->request(); });
            PauseCounter pause;
            auto recovery = target.recovery(timers, ReplayTools{_after.clock, _after.ids, _hasher});
            try {
                waitForTask(
                    road == Road::lostDatabase
                        ? recoverDatabaseFileFromCloud(_file, std::move(recovery), _after.clock, {}, stop)
                        : recoverFromCloud(backups, std::move(recovery), pause, _live.clock, {}, stop));
                ADD_FAILURE() << "a cancelled recovery went on";
            } catch (const CloudRecoveryException &error) {
                EXPECT_EQ(error.userMessage(), CloudRecoveryMessages::cancelled());
            }
            // If the held statement had not turned up, the lists below would be empty and their
            // checks would pass without meaning anything.
            ASSERT_TRUE(owner.acted()) << "the moment never came";
            const std::vector<std::string> begun = gate.begunAfter();
            EXPECT_EQ(std::count_if(begun.begin(), begun.end(),
                                    [](const std::string &sql) {
                                        return startsWith(sql, "INSERT OR IGNORE INTO events");
                                    }),
                      0)
                << "events written after the cancel";
            // A check that was begun may still appear among the statements started. What must not
            // appear is one that gave its answer after the cancel.
            const std::vector<std::string> answered = gate.answeredAfter();
            EXPECT_EQ(std::count_if(answered.begin(), answered.end(),
                                    [](const std::string &sql) {
                                        return sql.find("integrity_check") != std::string::npos;
                                    }),
                      0)
                << "a check went on to its verdict";
            // Compares the pointers, not the text. The moments in the loop are copies, but they
            // carry the same pointer as the constants they were made from.
            if (moment.name != checkingWhatCame.name) {
                // The check in hand runs a statement of its own inside, stopped with it.
                std::vector<std::string> others;
                std::copy_if(
                    begun.begin(), begun.end(), std::back_inserter(others),
                    [](const std::string &sql) { return sql.find("integrity_check") == std::string::npos; });
                EXPECT_EQ(others, std::vector<std::string>{}) << "the rebuild went on after the cancel";
            }
            expectNothingReplaced();
            EXPECT_EQ(_live.scalar("SELECT COUNT(*) FROM shifts"), 1) << "the working database was replaced";
            EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*nube*")}, QDir::Files | QDir::Hidden).size(),
                      0);
        }
    }
}

// The bar moves while the rebuild checks what came and while it checks and closes the file it wrote,
// and reaches its end only once the file is closed.
TEST_F(IncompleteHistoryTest, theBarMovesThroughTheRebuildsLongStepsAndEndsOnceTheFileIsClosed)
{
    FakeSyncServer server;
    serveALongLog(server);
    FakeTimerFactory timers;
    const CloudRecoveryTarget target{server.base(), _live.identity, QStringLiteral("token")};
    struct Row
    {
        HeldMoment moment;
        // Where on the bar, in fifths of the total, the moment's step lies.
        int fromFifth;
        int toFifth;
    };
    // Held at the check of the second chunk of what came: the first was told.
    int inserts = 0;
    // The count goes up only for inserts, as `&&` stops at any other statement. A chunk is 2000
    // events, so the 2001st insert is the first of the second chunk, and by then the report for
    // the first has been sent.
    const HeldMoment secondChunkChecked{
        "while the second chunk of what came is checked", [&inserts](std::string_view sql) {
            return startsWith(sql, "INSERT OR IGNORE INTO events") && ++inserts == 2001;
        }};
    // With 2103 events the first row expects a report above 0 and below 2103 / 5 = 420, the other
    // two one above 4 * 2103 / 5 = 1682 and below 2103. The upper limits matter as much as the
    // lower: 2103 must not be told while the file is still being checked or closed.
    const Row rows[] = {{secondChunkChecked, 0, 1}, {checkingTheFile, 4, 5}, {closingTheFile, 4, 5}};
    int rebuilt = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.moment.name);
        // Each row rebuilds a lost file of its own.
        const QString file = _after.dir.filePath(QStringLiteral("perdida-%1.db").arg(++rebuilt));
        // `VACUUM INTO` refuses a target that already has content, hence the new name for each
        // row.
        _live.db().exec("VACUUM INTO '" + file.toStdString() + "'");
        std::vector<CloudRecoveryProgress> told;
        std::optional<CloudRecoveryProgress> atTheMoment;
        RebuildStatementGate gate(row.moment.holdAt);
        const ActWhenHeld look(gate, [&] {
            // A failed assertion leaves just this lambda. `atTheMoment` then stays empty, the gate
            // is still released, and the check after the recovery reports it.
            ASSERT_FALSE(told.empty());
            atTheMoment = told.back();
        });
        const CloudRecoveryReport report = waitForTask(recoverDatabaseFileFromCloud(
            file, target.recovery(timers, ReplayTools{_after.clock, _after.ids, _hasher}), _after.clock,
            [&told](const CloudRecoveryProgress &progress) { told.push_back(progress); }));
        EXPECT_EQ(report.events, 2103);
        ASSERT_TRUE(atTheMoment.has_value()) << "the moment never came";
        EXPECT_EQ(atTheMoment->phase, CloudRecoveryMessages::rebuilding());
        EXPECT_EQ(atTheMoment->total, 2103);
        EXPECT_GT(atTheMoment->events, row.fromFifth * atTheMoment->total / 5) << "the bar did not move";
        EXPECT_LT(atTheMoment->events, row.toFifth * atTheMoment->total / 5);
        // Three pages and the whole total. Since it is the last report, nothing was told after the
        // file was closed.
        EXPECT_EQ(told.back(), (CloudRecoveryProgress{CloudRecoveryMessages::rebuilding(), 3, 2103, 2103}));
    }
}

// The ledger projection looks at the owner's cancel before each chunk of the log and tells how far
// it got after each; a cancel leaves nothing of what it had projected.
TEST(LedgerProjection, tellsHowFarItGotAndACancelBetweenChunksLeavesNothingProjected)
{
    TestRegisterDatabase shop;
    const TestBusinessSettings business(shop);
    PinHasher hasher(shop.random, 2);
    {
        // The register's log as it wrote it: a shift's opening, then 2500 deposits into its drawer.
        SQLite::Transaction writing(shop.db());
        SQLite::Statement event(shop.db(),
                                "INSERT INTO events (id, type, organization_id, branch_id, register_id,"
                                " user_id, sequence, occurred_at, payload) VALUES (?, ?, 'org', 'branch',"
                                " 'register', 'user', ?, ?, ?)");
        for (int n = 0; n <= 2500; ++n) {
            // Adding 1000000 gives each id seven digits, so sorting the ids as text gives the same
            // order as the numbers.
            event.bind(1, "01ledger" + std::to_string(1000000 + n));
            event.bind(2, n == 0 ? "shift.opened" : "register.cash_movement");
            event.bind(3, n + 1);
            event.bind(4, shop.clock.now().plusSeconds(n).toIso().toStdString());
            event.bind(5, (n == 0 ? Json{{"shiftId", "s1"}, {"cashierId", "c1"}, {"openingFloat", 500}}
                                  : Json{{"shiftId", "s1"}, {"type", "deposit"}, {"amount", 100}})
                              .dump());
            event.exec();
            // SQLite takes new values for a statement only after it was reset, so this has to come
            // before the next round's binds.
            event.reset();
        }
        writing.commit();
    }
    const ReplayTools tools{shop.clock, shop.ids, hasher};
    std::vector<std::pair<qint64, qint64>> told;
    const LedgerProjectionProgress telling = [&told](qint64 done, qint64 total) {
        told.emplace_back(done, total);
    };

    auto stop = std::make_shared<RecoveryStop>();
    try {
        projectLedgers(shop.database, tools, shop.identity, stop, [&](qint64 done, qint64 total) {
            // The stop is asked for from the first report, once the first chunk is done, and is
            // noticed before the second begins.
            telling(done, total);
            stop->request();
        });
        ADD_FAILURE() << "a cancelled projection went on";
    } catch (const CloudRecoveryException &error) {
        EXPECT_EQ(error.userMessage(), CloudRecoveryMessages::cancelled());
    }
    // There are 2501 events and a chunk is 2000, so one report came and the remaining 501 were not
    // reached.
    EXPECT_EQ(told, (std::vector<std::pair<qint64, qint64>>{{2000, 2501}})) << "stopped at the next chunk";
    // The shift's opening was in the first chunk, so its absence shows that this chunk was undone
    // as well and not just left without a successor.
    EXPECT_EQ(shop.scalar("SELECT COUNT(*) FROM shifts"), 0) << "the chunk projected before went back";

    // The second run starts from the beginning on the same database. Anything left over from the
    // cancelled one would show in the sum below.
    told.clear();
    projectLedgers(shop.database, tools, shop.identity, std::make_shared<RecoveryStop>(), telling);
    EXPECT_EQ(told, (std::vector<std::pair<qint64, qint64>>{{2000, 2501}, {2501, 2501}}));
    // The opening float of 500 and 2500 deposits of 100 make 250500. A deposit lost or counted
    // twice where the two chunks meet would change it.
    EXPECT_EQ(shop.scalar("SELECT cash_total FROM shifts"), 500 + 2500 * 100);
}
