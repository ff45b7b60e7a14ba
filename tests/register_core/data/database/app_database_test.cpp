/*
 * Runs AppDatabase against real SQLite files and in-memory databases: the schema a fresh file
 * gets, the upgrade of an old one, file rights, the refusal of a second opening, and the upkeep of
 * si_history and the sale summaries. File tests share a fixture that gives each its own temporary
 * folder. Several prepare the file in an inner block, let that connection be destroyed, then open
 * the same path again and query what is there. The block matters, because a file still open
 * refuses another opening. Checks are plain SQL on connection(), read through scalar() for numbers
 * and text() for strings.
 */
#include "data/database/app_database.h"

#include "data/database/database_error.h"
#include "data/database/summary_catch_up.h"
#include "support/sql_scalar.h"

#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Returns the first column of the first row as a string. The query must yield a row: the result of
// executeStep() is not looked at, and getColumn() throws when there is no row to read.
std::string text(SQLite::Database &db, const std::string &sql)
{
    SQLite::Statement query(db, sql);
    query.executeStep();
    return query.getColumn(0).getString();
}

// SQLite lists its tables and indexes as rows of sqlite_master, so an object exists exactly when
// this query steps onto a row. The type is matched too, so an index does not pass for a table.
bool hasObject(SQLite::Database &db, const std::string &type, const std::string &name)
{
    SQLite::Statement query(db, "SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?");
    query.bind(1, type);
    query.bind(2, name);
    return query.executeStep();
}

// GoogleTest builds a new fixture for each test, so no test sees another's file. The folder is
// removed when the fixture is destroyed, after the locals of the test body, including its
// connections, are gone.
class AppDatabaseFile : public ::testing::Test
{
protected:
    // Only names the file and creates nothing. Each call in a test gives the same path, which is
    // what lets a test close the database and open it again.
    QString path() const { return _dir.filePath(QStringLiteral("caja.db")); }

    QTemporaryDir _dir;
};

} // namespace

TEST_F(AppDatabaseFile, createsTheWholeCoreSchemaInAnEmptyFile)
{
    AppDatabase database = AppDatabase::open(path());
    SQLite::Database &db = database.connection();

    struct Row
    {
        const char *type, *name;
    };
    // An object is checked here only if it has a row in this list, so a table or index added to
    // the schema needs a new row to be covered.
    const Row objects[] = {{"table", "events"},
                           {"table", "si_history"},
                           {"index", "idx_si_history"},
                           {"table", "si_history_checked"},
                           {"index", "idx_si_history_voided_sale"},
                           {"index", "idx_events_pending"},
                           {"index", "idx_events_purge"},
                           {"table", "sequence_counter"},
                           {"table", "receipt_counter"},
                           {"table", "products"},
                           {"index", "idx_products_code"},
                           {"table", "product_word"},
                           {"index", "idx_product_word_word"},
                           {"table", "stock"},
                           {"table", "credentials"},
                           {"table", "business_settings"},
                           {"table", "cashiers"},
                           {"table", "shifts"},
                           {"index", "idx_shifts_open"},
                           {"table", "cash_movements"},
                           {"index", "idx_cash_movements_shift"},
                           {"table", "cash_settings"}};
    for (const Row &row : objects) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(hasObject(db, row.type, row.name));
    }
    // The counter is a single row that must exist from the start with value 0. A plain UPDATE,
    // like the one in secondOpenChangesNothing, would change nothing if the row were not there.
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM sequence_counter"), 1);
    EXPECT_EQ(scalar(db, "SELECT value FROM sequence_counter WHERE id = 1"), 0);
    // WAL mode is stored in the file, but foreign key enforcement belongs to each connection and
    // SQLite normally leaves it off, so every opening has to switch it on.
    EXPECT_EQ(text(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalar(db, "PRAGMA foreign_keys"), 1);
}

TEST_F(AppDatabaseFile, keepsTheFileAndItsJournalReadableByTheOwnerOnly)
{
    AppDatabase database = AppDatabase::open(path());
    // In WAL mode this write goes to caja.db-wal first, so the side file exists for the checks
    // below. The connection stays open meanwhile, because closing the last one normally deletes
    // the log.
    database.connection().exec("INSERT INTO receipt_counter (prefix) VALUES ('A1')");

    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    for (const QString &name : {path(), path() + QStringLiteral("-wal")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QFile::exists(name));
        // The rights are masked rather than compared whole because Qt also reports what the
        // current user may do, in separate bits. No group or other bit may be set, and both owner
        // bits must be.
        EXPECT_EQ(QFile::permissions(name) & others, QFileDevice::Permissions());
        EXPECT_EQ(QFile::permissions(name) & ownerOnly, ownerOnly);
    }
}

TEST_F(AppDatabaseFile, narrowsTheRightsOfAnExistingFile)
{
    {
        // The file is made with SQLite directly, so AppDatabase first meets it as an existing file
        // that already holds a table.
        SQLite::Database created(path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        created.exec("CREATE TABLE keep (x)");
    }
    // Read access for others is set explicitly, so the test starts from a wide file whatever the
    // umask of the machine is.
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    AppDatabase database = AppDatabase::open(path());

    EXPECT_FALSE(QFile::permissions(path()) & QFileDevice::ReadOther);
    // The table made beforehand is still there, which shows that the rights were narrowed on the
    // same file and not by creating a new one in its place.
    EXPECT_TRUE(hasObject(database.connection(), "table", "keep"));
}

TEST_F(AppDatabaseFile, secondOpenChangesNothing)
{
    {
        AppDatabase database = AppDatabase::open(path());
        SQLite::Database &db = database.connection();
        // Only the event is written here, with no row in si_history. The count of 1 after the
        // second opening therefore shows both that the copy was made and that it was not made
        // twice.
        db.exec("INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, sequence, "
                "occurred_at, payload) VALUES ('e1', 'sale.recorded', 'o', 'b', 'r', 'u', 1, "
                "'2025-03-07T18:04:05.120Z', '{}')");
        // Moves the counter off its initial 0, so that a second opening which seeded it again
        // would show up as a value of 0 or as a second row.
        db.exec("UPDATE sequence_counter SET value = 1");
    }
    AppDatabase database = AppDatabase::open(path());
    SQLite::Database &db = database.connection();
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM si_history"), 1);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM events"), 1);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM sequence_counter"), 1);
    EXPECT_EQ(scalar(db, "SELECT value FROM sequence_counter"), 1);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM pragma_table_info('events') WHERE name = 'failed'"), 1);
}

// A file written by an early version: none of the later columns, no history table, rows in place.
TEST_F(AppDatabaseFile, bringsAnOldFileToTheCurrentShapeKeepingEveryRow)
{
    {
        // Opened through SQLite alone, so that no upgrade step runs before the old tables and
        // their rows are in place.
        SQLite::Database old(path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The three events are chosen for the history check below: s1 (sale.recorded) and s2
        // (shift.closed) are types that get copied, while p1 (product.saved) is not. Hence 3 rows
        // stay in events and 2 appear in si_history.
        old.exec(R"sql(
            CREATE TABLE events (id TEXT PRIMARY KEY, type TEXT NOT NULL, organization_id TEXT NOT NULL,
                branch_id TEXT NOT NULL, register_id TEXT NOT NULL, user_id TEXT NOT NULL,
                source TEXT NOT NULL DEFAULT 'register', sequence INTEGER NOT NULL, occurred_at TEXT NOT NULL,
                payload TEXT NOT NULL, sent INTEGER NOT NULL DEFAULT 0, sent_at TEXT);
            INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, sequence,
                occurred_at, payload)
            VALUES ('s1', 'sale.recorded', 'o', 'b', 'r', 'u', 1, '2024-01-01T00:00:00.000Z', '{"total":5}'),
                   ('s2', 'shift.closed', 'o', 'b', 'r', 'u', 2, '2024-01-01T00:00:01.000Z', '{}'),
                   ('p1', 'product.saved', 'o', 'b', 'r', 'u', 3, '2024-01-01T00:00:02.000Z', '{}');
            CREATE TABLE products (id TEXT PRIMARY KEY, code TEXT NOT NULL, description TEXT NOT NULL,
                normalized_description TEXT NOT NULL, price INTEGER NOT NULL, cost INTEGER NOT NULL,
                wholesale_price INTEGER, unit TEXT NOT NULL DEFAULT 'unit', updated_at TEXT NOT NULL,
                source TEXT NOT NULL DEFAULT 'register');
            INSERT INTO products (id, code, description, normalized_description, price, cost, updated_at)
            VALUES ('x', '750', 'Café', 'cafe', 2500, 1800, '2024-01-01T00:00:00.000Z');
            CREATE TABLE business_settings (id INTEGER PRIMARY KEY CHECK (id = 1), business_name TEXT,
                business_type TEXT, inventory_enabled INTEGER, credit_enabled INTEGER, wholesale_enabled INTEGER,
                shifts_enabled INTEGER, modules_confirmed INTEGER NOT NULL DEFAULT 0,
                onboarding_done INTEGER NOT NULL DEFAULT 0);
            INSERT INTO business_settings (id, business_name) VALUES (1, 'Abarrotes Lupita');
            CREATE TABLE shifts (id TEXT PRIMARY KEY, cashier_id TEXT NOT NULL, cashier_name TEXT NOT NULL,
                opened_at TEXT NOT NULL, opening_float INTEGER NOT NULL, cash_total INTEGER NOT NULL,
                closed_at TEXT, counted_cash INTEGER, expected_cash INTEGER, difference INTEGER);
            INSERT INTO shifts (id, cashier_id, cashier_name, opened_at, opening_float, cash_total)
            VALUES ('t1', 'c1', 'Ana', '2024-01-01T00:00:00.000Z', 50000, 0);
        )sql");
    }

    // The whole upgrade happens inside this call. Everything after it only reads the result.
    AppDatabase database = AppDatabase::open(path());
    SQLite::Database &db = database.connection();

    struct Row
    {
        const char *name, *sql;
        qint64 expected;
    };
    // COUNT(column) skips NULLs, so a 0 for failed_contract or branch_price means that the column
    // exists and is NULL in the old rows; a missing column would make the query throw instead. The
    // old products table has 10 columns, so reaching 22 takes at least twelve additions.
    const Row rows[] = {
        {"events kept", "SELECT COUNT(*) FROM events", 3},
        {"failed defaults to 0", "SELECT SUM(failed) FROM events", 0},
        {"failed_contract empty", "SELECT COUNT(failed_contract) FROM events", 0},
        {"history copied for the learning types", "SELECT COUNT(*) FROM si_history", 2},
        {"history keeps the payload",
         "SELECT COUNT(*) FROM si_history WHERE id = 's1' AND payload = '{\"total\":5}'", 1},
        {"product kept", "SELECT price FROM products WHERE id = 'x'", 2500},
        {"min_stock default", "SELECT min_stock FROM products WHERE id = 'x'", 0},
        {"active default", "SELECT active FROM products WHERE id = 'x'", 1},
        {"tax_exempt default", "SELECT tax_exempt FROM products WHERE id = 'x'", 0},
        {"requires_id default", "SELECT requires_id FROM products WHERE id = 'x'", 0},
        {"branch_price empty", "SELECT COUNT(branch_price) FROM products", 0},
        {"every later product column", "SELECT COUNT(*) FROM pragma_table_info('products')", 22},
        {"settings kept", "SELECT COUNT(*) FROM business_settings WHERE business_name = 'Abarrotes Lupita'",
         1},
        {"branch_address added",
         "SELECT COUNT(*) FROM pragma_table_info('business_settings') "
         "WHERE name = 'branch_address'",
         1},
        {"recovered default", "SELECT recovered FROM shifts WHERE id = 't1'", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(scalar(db, row.sql), row.expected);
    }
}

TEST_F(AppDatabaseFile, addsAMissingColumnOnce)
{
    AppDatabase database = AppDatabase::open(path());
    SQLite::Database &db = database.connection();

    // SQLite adds a NOT NULL column to an existing table only with a non-null default, hence the
    // DEFAULT in the definition. The second, identical call must return without error and leave
    // one column.
    AppDatabase::migrateAddColumnIfMissing(db, "cashiers", "nickname", "TEXT NOT NULL DEFAULT ''");
    AppDatabase::migrateAddColumnIfMissing(db, "cashiers", "nickname", "TEXT NOT NULL DEFAULT ''");

    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM pragma_table_info('cashiers') WHERE name = 'nickname'"), 1);
}

TEST_F(AppDatabaseFile, refusesAFileThatIsNotADatabaseWithASpanishMessage)
{
    QFile junk(path());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The file needs content to be refused: SQLite takes an empty file for a new database, whereas
    // 4096 bytes of 'x' lack the header it looks for.
    junk.write(QByteArray(4096, 'x'));
    // Closing flushes Qt's buffer, so the bytes are on disk before the opening reads them.
    junk.close();

    try {
        AppDatabase::open(path());
        // Reached only when open() does not throw. An exception of another type is not caught
        // below and fails the test as well.
        FAIL() << "opened a file that is not a database";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("No se pudo abrir la base de datos local."));
        // The error carries two texts: a fixed Spanish sentence for the user, and a separate
        // detail that must not be empty.
        EXPECT_FALSE(error.detail().isEmpty());
    }
    // The refused file keeps its length, so the failed opening neither truncated it nor put a
    // fresh database in its place.
    EXPECT_EQ(QFile(path()).size(), 4096);
}

// The register is the file's only user: a second copy of the program on the same data folder is
// refused with the usual message, and the file is whole for the next start.
TEST_F(AppDatabaseFile, aSecondOpeningWhileTheFirstIsOpenIsRefusedAndChangesNothing)
{
    // Held in an optional so that the test can end this connection midway with reset(), which a
    // plain local would not allow before the end of its scope.
    std::optional<AppDatabase> first(AppDatabase::open(path()));
    first->connection().exec("INSERT INTO receipt_counter (prefix, sequence) VALUES ('A1', 7)");

    try {
        AppDatabase::open(path());
        FAIL() << "a second connection opened the register's file";
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("No se pudo abrir la base de datos local."));
    }
    // The first connection still works after the refusal and reads its own row.
    EXPECT_EQ(scalar(first->connection(), "SELECT sequence FROM receipt_counter WHERE prefix = 'A1'"), 7);

    // Destroying the first AppDatabase frees the file. Without this step the opening on the next
    // line would be refused like the one above.
    first.reset();
    AppDatabase again = AppDatabase::open(path());
    EXPECT_EQ(scalar(again.connection(), "SELECT sequence FROM receipt_counter WHERE prefix = 'A1'"), 7);
}

// A file whose sales an older version summarised inside their commit, past the mark it kept: the
// next open summarises and copies none of them twice.
TEST_F(AppDatabaseFile, salesSummarisedAlreadyAreNotCountedTwice)
{
    {
        AppDatabase database = AppDatabase::open(path());
        SQLite::Database &db = database.connection();
        // One sale of 2 units at 250, paid with 500 in cash. The expected numbers below follow
        // from it: 2 units, 1 sale, 1 ticket.
        db.exec("INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, sequence, "
                "occurred_at, payload) VALUES ('s1', 'sale.recorded', 'o', 'b', 'r', 'u', 1, "
                "'2025-03-07T18:04:05.120Z', '{\"total\":500,\"cashierName\":\"Ana\",\"lines\":"
                "[{\"productId\":\"p1\",\"quantity\":2,\"unitPrice\":250}],\"payments\":"
                "[{\"method\":\"cash\",\"amount\":500}]}')");
        // Summarises the sale now, so that its summary rows and its copy are already there when
        // the mark is turned back.
        catchUpSummaries(db);
        // Turning the mark back to 0 makes the event at rowid 1 look as if it had not been
        // handled, so the next pass goes over it again. The last row of the table below expects
        // the mark to be back at 1.
        db.exec("UPDATE si_history_checked SET last_event_rowid = 0");
    }
    AppDatabase database = AppDatabase::open(path());
    SQLite::Database &db = database.connection();
    struct Row
    {
        const char *name, *sql;
        qint64 expected;
    };
    // The sums catch what row counts would miss: a second pass that added to an existing row would
    // leave the number of rows alone but turn the 2 units into 4 and the 1 sale into 2.
    const Row rows[] = {
        {"the sale's rows", "SELECT COUNT(*) FROM sale_summaries", 2},
        {"its lines", "SELECT COUNT(*) FROM sale_line_summaries", 2},
        {"its payments", "SELECT COUNT(*) FROM sale_payment_summaries", 2},
        {"its products", "SELECT COUNT(*) FROM sale_products", 1},
        {"its copy", "SELECT COUNT(*) FROM si_history", 1},
        {"the units of its day", "SELECT CAST(sum(units) AS INTEGER) FROM sale_product_days", 2},
        {"its hour's sales", "SELECT sum(sales) FROM sale_cashier_hours", 1},
        {"the dashboard's tickets", "SELECT sum(tickets) FROM panorama_quarter_sums", 1},
        {"the mark", "SELECT last_event_rowid FROM si_history_checked", 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(scalar(db, row.sql), row.expected);
    }
}

TEST(AppDatabase, historyCopyTakesOnlyTheLearningTypes)
{
    AppDatabase database = AppDatabase::inMemory();
    SQLite::Database &db = database.connection();

    struct Row
    {
        const char *type;
        qint64 copied;
    };
    // The second number is how many copies are expected, 1 for a copied type and 0 otherwise. The
    // name alone does not decide it: sale.refunded starts like the copied sale types and still
    // stays out.
    const Row rows[] = {{"sale.recorded", 1},     {"sale.voided", 1},   {"shift.closed", 1},
                        {"supplier.delivery", 1}, {"product.saved", 0}, {"sale.refunded", 0}};
    int sequence = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.type);
        // The id is built from the type, so each event is unique and the query below counts the
        // copy of this event alone.
        const std::string id = std::string("e-") + row.type;
        SQLite::Statement insert(db,
                                 "INSERT INTO events (id, type, organization_id, branch_id, register_id, "
                                 "user_id, sequence, occurred_at, payload) "
                                 "VALUES (?, ?, 'o', 'b', 'r', 'u', ?, '2025-01-01T00:00:00.000Z', '{}')");
        insert.bind(1, id);
        insert.bind(2, row.type);
        insert.bind(3, ++sequence);
        insert.exec();
        // Called after every insert rather than once at the end, so each pass has to pick up the
        // single new event on top of what earlier passes handled.
        catchUpSummaries(db);
        SQLite::Statement copied(db, "SELECT COUNT(*) FROM si_history WHERE id = ?");
        copied.bind(1, id);
        copied.executeStep();
        EXPECT_EQ(copied.getColumn(0).getInt64(), row.copied);
    }
}

TEST(AppDatabase, deletingAProductTakesItsWordsAndStockAlong)
{
    AppDatabase database = AppDatabase::inMemory();
    SQLite::Database &db = database.connection();
    // The product goes in first, so that the word and stock rows added next belong to an existing
    // product.
    db.exec("INSERT INTO products (id, code, description, normalized_description, price, cost, updated_at) "
            "VALUES ('p', '1', 'Leche', 'leche', 2000, 1500, '2025-01-01T00:00:00.000Z')");
    db.exec("INSERT INTO product_word (product_id, word) VALUES ('p', 'leche')");
    db.exec("INSERT INTO stock (product_id, quantity) VALUES ('p', 4)");

    // Only the product is deleted by hand. The word and the stock row have to disappear through
    // the rules of the database itself, here in an in-memory one.
    db.exec("DELETE FROM products WHERE id = 'p'");

    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM product_word"), 0);
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM stock"), 0);
}

TEST(AppDatabase, cashTablesRefuseImpossibleValues)
{
    AppDatabase database = AppDatabase::inMemory();
    SQLite::Database &db = database.connection();
    const std::string movement =
        "INSERT INTO cash_movements (id, shift_id, type, amount, reason, occurred_at) "
        "VALUES ('m', 's', ";

    struct Row
    {
        const char *name;
        std::string sql;
        bool accepted;
    };
    // Accepted rows stay in the database for the rows after them. The zero limit uses INSERT OR
    // REPLACE because id 1 is taken by then: REPLACE settles a clash of ids but does not get past
    // a failed CHECK, so the refusal comes from the value.
    const Row rows[] = {
        {"withdrawal", movement + "'withdrawal', 100, 'pago', 't')", true},
        {"unknown type", movement + "'loan', 100, 'x', 't')", false},
        {"zero amount", movement + "'deposit', 0, 'x', 't')", false},
        {"negative amount", movement + "'deposit', -5, 'x', 't')", false},
        {"positive limit", "INSERT INTO cash_settings (id, max_cash) VALUES (1, 500000)", true},
        {"zero limit", "INSERT OR REPLACE INTO cash_settings (id, max_cash) VALUES (1, 0)", false},
        {"second settings row", "INSERT INTO cash_settings (id, max_cash) VALUES (2, 10)", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        bool accepted = true;
        try {
            // The savepoint lets each statement be tried and undone on its own, without losing the
            // rows accepted before it.
            db.exec("SAVEPOINT probe");
            db.exec(row.sql);
        } catch (const SQLite::Exception &) {
            accepted = false;
        }
        // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE must follow or the
        // next one would nest inside it. The choice goes by the expected outcome, so a row wrongly
        // accepted is still removed before the next case.
        db.exec(row.accepted ? "RELEASE probe" : "ROLLBACK TO probe; RELEASE probe");
        EXPECT_EQ(accepted, row.accepted);
    }
}

TEST_F(AppDatabaseFile, learningHistoryRowsMissingAreCopiedAgainAtTheNextOpen)
{
    {
        AppDatabase database = AppDatabase::open(path());
        SQLite::Database &db = database.connection();
        db.exec(
            "INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, sequence, "
            "occurred_at, payload) VALUES "
            "('s1', 'sale.recorded', 'o', 'b', 'r', 'u', 1, '2025-03-07T18:04:05.120Z', '{\"total\":5}'), "
            "('s2', 'sale.voided', 'o', 'b', 'r', 'u', 2, '2025-03-07T18:05:00.000Z', '{}'), "
            "('p1', 'product.saved', 'o', 'b', 'r', 'u', 3, '2025-03-07T18:06:00.000Z', '{}')");
        // The learning store's own copy of another register's sale stays as it is.
        db.exec("INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload) "
                "VALUES ('x1', 'sale.recorded', 'r2', 'u', '2025-03-07T18:00:00.000Z', '{}')");
        db.exec("DELETE FROM si_history WHERE id IN ('s1', 's2')");
    }
    // Opened twice to show that the second opening adds nothing. The 3 rows are s1 and s2, copied
    // from their events, and x1, which has no event here; p1 is not of a copied type.
    for (int open = 1; open <= 2; ++open) {
        SCOPED_TRACE(open);
        AppDatabase database = AppDatabase::open(path());
        SQLite::Database &db = database.connection();
        EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM si_history"), 3);
        EXPECT_EQ(text(db, "SELECT payload FROM si_history WHERE id = 's1'"), "{\"total\":5}");
        EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM si_history WHERE id = 'p1'"), 0);
    }
    // A history table lost whole (an older copy of the file without it) is filled again from every
    // event, though the events were checked before.
    AppDatabase::open(path()).connection().exec("DROP TABLE si_history");
    AppDatabase database = AppDatabase::open(path());
    // Two rows now instead of three: s1 and s2 are rebuilt from their events, but x1 existed only
    // in the dropped table and has nothing to be rebuilt from.
    EXPECT_EQ(scalar(database.connection(), "SELECT COUNT(*) FROM si_history"), 2);
}

// A closed file holds the summaries of what it recorded, for whoever opens it next; a file closed
// to be deleted is left as it is, however long its log.
TEST_F(AppDatabaseFile, aFileClosedToBeThrownAwayIsNotSummarised)
{
    struct Row
    {
        const char *name;
        // A plain function pointer is enough because the lambdas below capture nothing; each
        // receives the database to end.
        void (*closing)(AppDatabase &);
        qint64 copied;
    };
    const Row rows[] = {{"closed", [](AppDatabase &database) { database.close(); }, 1},
                        {"thrown away", [](AppDatabase &database) { database.discard(); }, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both cases use the same path, so the previous database and its log are removed first. In
        // the first round neither exists and remove() merely returns false.
        for (const QString &file : {path(), path() + QStringLiteral("-wal")}) {
            QFile::remove(file);
        }
        AppDatabase database = AppDatabase::open(path());
        database.connection().exec(
            "INSERT INTO events (id, type, organization_id, branch_id, register_id, user_id, sequence, "
            "occurred_at, payload) VALUES ('s1', 'sale.recorded', 'o', 'b', 'r', 'u', 1, "
            "'2025-03-07T18:04:05.120Z', '{\"total\":5}')");
        row.closing(database);
        // Both ways of ending must leave the database closed while the object itself still lives,
        // and the file free for the plain connection below.
        EXPECT_FALSE(database.isOpen());
        // Read without the register's own opening, which catches up.
        SQLite::Database file(path().toStdString(), SQLite::OPEN_READWRITE);
        // The event is present in both cases: discard() skips the copying, not the data already
        // committed.
        EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM events"), 1);
        EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM si_history"), row.copied);
    }
}
