#include "data/database/app_database.h"
#include "data/database/summary_catch_up.h"
#include "data/events/event_store_sqlite.h"
#include "data/identity/receipt_counter_sqlite.h"
#include "domain/base/clock.h"
#include "domain/base/random_source.h"
#include "domain/base/ulid.h"
#include "domain/events/event.h"
#include "power_cut_vfs.h"
#include "support/sql_scalar.h"

#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace {

constexpr int salesPerRun = 8;

// A register selling: each sale draws its receipt number and is recorded with its projection in
// one commit; a number is "printed" once `record` returned.
class Counter final
{
public:
    explicit Counter(const QString &path)
        : _database(AppDatabase::open(path))
        , _ids(_clock, _random)
    {
        db().exec("CREATE TABLE tally (id INTEGER PRIMARY KEY, sold INTEGER NOT NULL)");
        db().exec("INSERT INTO tally (id, sold) VALUES (1, 0)");
        _store = std::make_unique<EventStoreSqlite>(_database, _clock);
        _receipts =
            std::make_unique<ReceiptCounterSqlite>(ReceiptCounterSqlite::open(db(), QStringLiteral("A1")));
    }

    SQLite::Database &db() { return _database.connection(); }

    QString record()
    {
        SQLite::Transaction sale(db());
        QString number = _receipts->next();
        _store->append(
            [&](qint64 sequence) {
                return Event::create(identity, EventType::saleRecorded,
                                     Json{{"receiptNumber", number.toStdString()}, {"total", 12000}},
                                     sequence, _clock, _ids);
            },
            [this](const Event &) { db().exec("UPDATE tally SET sold = sold + 1"); });
        sale.commit();
        return number;
    }

    // Sells until the power goes or the day ends; what was printed.
    std::vector<QString> sell()
    {
        std::vector<QString> printed;
        try {
            for (int sale = 0; sale < salesPerRun; ++sale) {
                printed.push_back(record());
            }
        } catch (const std::exception &) {
            // The power went during this sale: its ticket never printed.
        }
        return printed;
    }

private:
    inline static const Identity identity{QStringLiteral("org"), QStringLiteral("branch"),
                                          QStringLiteral("register"), QStringLiteral("user"),
                                          QStringLiteral("A1")};

    AppDatabase _database;
    SystemClock _clock;
    SecureRandomSource _random;
    UlidGenerator _ids;
    std::unique_ptr<EventStoreSqlite> _store;
    std::unique_ptr<ReceiptCounterSqlite> _receipts;
};

qint64 sequenceOf(const QString &number)
{
    return number.mid(number.indexOf(QLatin1Char('-')) + 1).toLongLong();
}

// Writes, truncations and syncs of one run without a cut, counted from the first sale.
long long operationsOfOneRun()
{
    QTemporaryDir dir;
    PowerCutVfs vfs;
    Counter counter(dir.filePath(QStringLiteral("caja.db")));
    const long long before = vfs.operations();
    EXPECT_EQ(counter.sell().size(), static_cast<std::size_t>(salesPerRun));
    return vfs.operations() - before;
}

void checkRestartAfterCutAt(long long operation)
{
    QTemporaryDir dir;
    std::vector<QString> printed;
    {
        PowerCutVfs vfs;
        {
            Counter counter(dir.filePath(QStringLiteral("caja.db")));
            // The cut is only meaningful if the database and its log went through the model.
            ASSERT_TRUE(vfs.openedMainDatabase());
            ASSERT_TRUE(vfs.openedLog());
            vfs.cutAfter(operation);
            printed = counter.sell();
            ASSERT_TRUE(vfs.isCut());
        }
        vfs.writeAfterTheCut(dir.filePath(QStringLiteral("restart")));
    }

    AppDatabase database = AppDatabase::open(dir.filePath(QStringLiteral("restart/caja.db")));
    SQLite::Database &db = database.connection();
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");

    SQLite::Statement sales(db, "SELECT json_extract(payload, '$.receiptNumber') FROM events "
                                "WHERE type = 'sale.recorded'");
    std::multiset<QString> stored;
    while (sales.executeStep()) {
        stored.insert(QString::fromStdString(sales.getColumn(0).getString()));
    }
    for (const QString &number : printed) {
        SCOPED_TRACE(number.toStdString());
        EXPECT_EQ(stored.count(number), 1u);
    }
    EXPECT_EQ(std::set<QString>(stored.begin(), stored.end()).size(), stored.size());
    // The sale in flight at the cut is there whole or not at all.
    EXPECT_LE(stored.size(), printed.size() + 1);
    EXPECT_EQ(scalar(db, "SELECT sold FROM tally"), static_cast<qint64>(stored.size()));

    qint64 highest = 0;
    for (const QString &number : stored) {
        highest = std::max(highest, sequenceOf(number));
    }
    ReceiptCounterSqlite receipts = ReceiptCounterSqlite::open(db, QStringLiteral("A1"));
    EXPECT_GT(sequenceOf(receipts.next()), highest);
}

} // namespace

TEST(PowerCut, everyPrintedSaleSurvivesOnceAndNoReceiptNumberRepeats)
{
    const long long operations = operationsOfOneRun();
    ASSERT_GT(operations, salesPerRun);

    // Every moment of the first two sales, then moments drawn over the rest of the day.
    std::vector<long long> moments;
    for (long long operation = 1; operation <= std::min(operations, 2 * operations / salesPerRun);
         ++operation) {
        moments.push_back(operation);
    }
    std::mt19937 draw(20261214);
    // Short of the very end, which a run with a page laid out a little differently might not reach.
    std::uniform_int_distribution<long long> anyMoment(1, operations * 7 / 8);
    for (int index = 0; index < 20; ++index) {
        moments.push_back(anyMoment(draw));
    }
    for (const long long moment : moments) {
        SCOPED_TRACE(moment);
        checkRestartAfterCutAt(moment);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// What a sale feeds after its commit (summaries, the learning history) is flushed by its own commit:
// left for the next durable commit, the next sale's cashier would wait for the disk to take it.
TEST(PowerCut, theSummariesOfASaleReachTheDiskWithoutWaitingForTheNextSale)
{
    QTemporaryDir dir;
    {
        PowerCutVfs vfs;
        {
            Counter counter(dir.filePath(QStringLiteral("caja.db")));
            counter.record();
            SummaryCatchUp(counter.db()).catchUp();
            // The power goes at the next sale's first write.
            vfs.cutAfter(1);
            EXPECT_TRUE(counter.sell().empty());
            ASSERT_TRUE(vfs.isCut());
        }
        vfs.writeAfterTheCut(dir.filePath(QStringLiteral("restart")));
    }
    // Read as the file stands, without the catch-up an open of the register would run.
    SQLite::Database db(dir.filePath(QStringLiteral("restart/caja.db")).toStdString());
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM sale_summaries WHERE source = 'events'"), 1);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM si_history"), 1);
}
