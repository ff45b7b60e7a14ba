#include "app_database.h"

#include "data/database/core_schema.h"
#include "data/database/database_error.h"
#include "data/database/statement_cache.h"
#include "data/database/summary_catch_up.h"
#include "data/database/wal_checkpoints.h"
#include "data/history/sale_event_indexes.h"
#include "data/reports/sale_product_index.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

namespace {

Q_LOGGING_CATEGORY(databaseLog, "lumaro.database")

const QString openFailure = QStringLiteral("No se pudo abrir la base de datos local.");

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file holds the register's credentials and every sale: it is created readable by the owner
// only, and an existing file is narrowed to that. SQLite gives its -wal and -shm files the mode of
// the database file, so they follow.
void prepareOwnerOnlyFile(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) {
            throw DatabaseError(openFailure, file.errorString(), 0);
        }
        file.close();
    }
    if (!file.setPermissions(ownerOnly)) {
        qCWarning(databaseLog) << "no se pudieron restringir los permisos de" << path << file.errorString();
    }
}

// SQLite keeps memory statistics behind a global mutex taken at every allocation, and nothing in
// the register reads them. The setting only takes before SQLite's first use in the process; later
// it is refused and the statistics stay on, which costs time and nothing else.
void leaveMemoryStatisticsOff()
{
    [[maybe_unused]] static const bool configured = [] {
        const bool off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
        if (!off) {
            qCDebug(databaseLog) << "SQLite ya estaba en uso: sigue contando su memoria";
        }
        return off;
    }();
}

std::unique_ptr<SQLite::Database> openMigrated(const std::string &target)
{
    leaveMemoryStatisticsOff();
    try {
        auto connection =
            std::make_unique<SQLite::Database>(target.c_str(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // Every commit waits until the disk holds it: a sale whose ticket printed, a receipt
        // number, a shift close survive a power cut, not only the program being killed.
        connection->exec("PRAGMA synchronous = FULL");
        // The register is the file's only user (backups copy it through this same connection):
        // holding the lock for the whole session spares every transaction its lock and unlock
        // system calls, keeps the log's index in this process's memory, and a second copy of the
        // program started on the same data folder is refused instead of writing beside it.
        connection->exec("PRAGMA locking_mode = EXCLUSIVE");
        // Recording nests a savepoint in the caller's transaction; its undo journal stays in
        // memory instead of a temporary file buffer allocated and freed at every event.
        connection->exec("PRAGMA temp_store = MEMORY");
        // A scan at the counter looks a product up among tens of thousands: with a 32 MB page
        // cache instead of 2 MB the catalogue's indexes and the outbox stay in memory rather than
        // being read back from the file by a system call per page.
        connection->exec("PRAGMA cache_size = -32768");
        // While the file is brought to its current shape; once open, `WalCheckpoints` takes over.
        connection->exec("PRAGMA wal_autocheckpoint = 16000");
        AppDatabase::migrate(*connection);
        return connection;
    } catch (const SQLite::Exception &error) {
        qCWarning(databaseLog) << "apertura fallida:" << error.what();
        throw DatabaseError(openFailure, QString::fromUtf8(error.what()), error.getExtendedErrorCode());
    }
}

// Each checkpoint waits for the disk twice, milliseconds each; copying the log back every 64 MB
// (16,000 pages) instead of SQLite's default 4 MB spends those waits on sixteen times as many sales,
// and a page changed by many sales is copied once. Past twice that, the commit copies it itself.
constexpr int checkpointDueAtPages = 16000;
constexpr int checkpointForcedAtPages = 2 * checkpointDueAtPages;

} // namespace

AppDatabase::AppDatabase(std::unique_ptr<SQLite::Database> connection)
    : _checkpoints(
        std::make_unique<WalCheckpoints>(*connection, checkpointDueAtPages, checkpointForcedAtPages))
    , _connection(std::move(connection))
    , _prepared(std::make_unique<StatementCache>(*_connection))
{
}

AppDatabase::AppDatabase(AppDatabase &&) noexcept = default;
AppDatabase &AppDatabase::operator=(AppDatabase &&) noexcept = default;
AppDatabase::~AppDatabase() = default;

AppDatabase AppDatabase::open(const QString &path)
{
    prepareOwnerOnlyFile(path);
    return AppDatabase(openMigrated(path.toStdString()));
}

AppDatabase AppDatabase::inMemory()
{
    return AppDatabase(openMigrated(":memory:"));
}

void AppDatabase::close()
{
    _prepared.reset();
    if (_connection) {
        // A closed file holds the summaries of all it records: another program may read it next.
        try {
            catchUpSummaries(*_connection);
        } catch (const std::exception &error) {
            qCWarning(databaseLog) << "los resúmenes quedan para la próxima apertura:" << error.what();
        }
    }
    _connection.reset();
}

void AppDatabase::discard()
{
    _prepared.reset();
    if (_connection) {
        // Nor is its log copied back into it.
        sqlite3_db_config(_connection->getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    _connection.reset();
}

SQLite::Database &AppDatabase::connection()
{
    Q_ASSERT_X(_connection, "AppDatabase::connection", "the database was closed");
    return *_connection;
}

void AppDatabase::checkpointIfDue()
{
    if (_connection) {
        _checkpoints->checkpointIfDue();
    }
}

SQLite::Statement &AppDatabase::prepared(const char *sql)
{
    return statements().prepared(sql);
}

StatementCache &AppDatabase::statements()
{
    Q_ASSERT_X(_prepared, "AppDatabase::statements", "the database was closed");
    return *_prepared;
}

void AppDatabase::migrate(SQLite::Database &connection)
{
    migrateCoreSchema(connection);
    // Built when the register opens, not by the first screen that reads sales by time or product:
    // on a long history each is a pass over every stored sale.
    ensureSaleEventIndexes(connection);
    ensureSaleProductIndex(connection);
    // What was recorded but not yet summarised when the register last closed.
    catchUpSummaries(connection);
}

void AppDatabase::migrateAddColumnIfMissing(SQLite::Database &connection, std::string_view table,
                                            std::string_view column, std::string_view definition)
{
    addColumnIfMissing(connection, table, column, definition);
}
