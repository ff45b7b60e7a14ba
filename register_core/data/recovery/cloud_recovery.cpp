#include "data/recovery/cloud_recovery.h"

#include "data/backup/backup_files.h"
#include "data/backup/backup_service.h"
#include "data/backup/restore_rows.h"
#include "data/backup/restore_types.h"
#include "data/cashiers/cashier_schema.h"
#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/departments/department_catalog.h"
#include "data/events/event_store_sqlite.h"
#include "data/identity/credentials_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/sql_values.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/clock.h"
#include "domain/cash/currency_catalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <map>

namespace {

Q_LOGGING_CATEGORY(cloudRecoveryLog, "lumaro.recovery.cloud")

// What the live database hands over, in this order: the settings a server does not hold.
const char *const copiedTables[] = {"business_settings",  "cashiers",       "cash_settings",
                                    "inventory_settings", "money_settings", "departments",
                                    "department_margin",  "held_sales"};
// Copied right after `cashiers`: a PIN index key without its cashiers (or the reverse) locks out.
const char *const pinKeyTable = "cashier_pin_key";

// Events are converted and replayed this many at a time: a business's log never sits whole in memory.
constexpr int replayChunk = 2000;

void deleteWithCompanions(const QString &path)
{
    BackupFiles::deleteQuietly(path);
    BackupFiles::deleteQuietly(path + QStringLiteral("-wal"));
    BackupFiles::deleteQuietly(path + QStringLiteral("-shm"));
}

void createStaging(SQLite::Database &connection)
{
    connection.exec(
        "CREATE TABLE recovery_staging (position INTEGER PRIMARY KEY, id TEXT, event TEXT NOT NULL)");
}

void stagePage(SQLite::Database &connection, const std::vector<Json> &events, qint64 &position)
{
    SQLite::Transaction unit(connection);
    SQLite::Statement insert(connection,
                             "INSERT INTO recovery_staging (position, id, event) VALUES (?, ?, ?)");
    for (const Json &event : events) {
        insert.bind(1, static_cast<int64_t>(++position));
        const auto id = event.is_object() ? event.find("id") : event.end();
        if (event.is_object() && id != event.end() && id->is_string()) {
            insert.bind(2, id->get<std::string>());
        } else {
            insert.bind(2);
        }
        insert.bind(3, dumpJson(event));
        insert.exec();
        insert.reset();
    }
    unit.commit();
}

QString nameOf(qint64 position, const std::optional<std::string> &id)
{
    return id ? QString::fromStdString(*id) : QStringLiteral("evento %1 de la descarga").arg(position);
}

// Visits the staged events that convert, in the server's order, `replayChunk` at a time.
template <typename Visit> void forEachStagedChunk(SQLite::Database &connection, Visit visit)
{
    SQLite::Statement rows(connection, "SELECT event FROM recovery_staging ORDER BY position");
    std::vector<Event> chunk;
    while (rows.executeStep()) {
        chunk.push_back(Event::fromJson(parseJson(rows.getColumn(0).getString())));
        if (chunk.size() == static_cast<std::size_t>(replayChunk)) {
            visit(chunk);
            chunk.clear();
        }
    }
    if (!chunk.empty()) {
        visit(chunk);
    }
}

struct Converted
{
    qint64 events = 0;
    QStringList unreadable;
};

// Checks every staged event, drops and names those that do not convert, and writes this
// register's own into the log as sent. Another business's event anywhere fails the whole rebuild.
Converted convertStaged(SQLite::Database &connection, const Identity &identity, const QString &sentAt)
{
    Converted converted;
    SQLite::Transaction unit(connection);
    SQLite::Statement rows(connection, "SELECT position, id, event FROM recovery_staging ORDER BY position");
    SQLite::Statement drop(connection, "DELETE FROM recovery_staging WHERE position = ?");
    SQLite::Statement insert(
        connection, "INSERT OR IGNORE INTO events (id, type, organization_id, branch_id, register_id,"
                    " user_id, source, sequence, occurred_at, payload, sent, sent_at)"
                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)");
    std::vector<qint64> unreadable;
    while (rows.executeStep()) {
        const qint64 position = rows.getColumn(0).getInt64();
        const std::optional<std::string> id =
            rows.getColumn(1).isNull() ? std::nullopt : std::optional(rows.getColumn(1).getString());
        std::optional<Event> event;
        try {
            event = Event::fromJson(parseJson(rows.getColumn(2).getString()));
        } catch (const std::exception &error) {
            converted.unreadable << QStringLiteral("%1: %2").arg(nameOf(position, id),
                                                                 QString::fromUtf8(error.what()));
            unreadable.push_back(position);
            continue;
        }
        if (event->organizationId() != identity.organizationId) {
            throw CloudRecoveryException(CloudRecoveryMessages::otherBusiness());
        }
        ++converted.events;
        if (event->registerId() == identity.registerId) {
            EventStoreSqlite::bindColumns(insert, *event);
            insert.bind(11, utf8(sentAt));
            insert.exec();
            insert.reset();
        }
    }
    for (const qint64 position : unreadable) {
        drop.bind(1, static_cast<int64_t>(position));
        drop.exec();
        drop.reset();
    }
    unit.commit();
    for (const QString &skipped : converted.unreadable) {
        qCWarning(cloudRecoveryLog) << "Evento del servidor ilegible:" << skipped;
    }
    return converted;
}

// A table that fails to copy fails the rebuild: half a `cashiers` or PIN key can lock the owner out.
void copySettings(SQLite::Database &target, SQLite::Database &live)
{
    std::map<std::string, std::string> definitions;
    SQLite::Statement tables(live,
                             "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND sql IS NOT NULL");
    while (tables.executeStep()) {
        definitions[tables.getColumn(0).getString()] = tables.getColumn(1).getString();
    }
    std::vector<std::string> order;
    for (const char *table : copiedTables) {
        order.emplace_back(table);
        if (std::string(table) == "cashiers") {
            order.emplace_back(pinKeyTable);
        }
    }
    SQLite::Transaction unit(target);
    for (const std::string &table : order) {
        const auto definition = definitions.find(table);
        if (definition == definitions.end()) {
            continue;
        }
        try {
            if (!BackupFiles::hasTable(target, table.c_str())) {
                target.exec(definition->second);
            }
            target.exec("DELETE FROM " + RestoreRows::quoted(table));
            for (const SqlRow &row : RestoreRows::readAll(live, table)) {
                RestoreRows::insertRow(target, table, row, RestoreRows::OnConflict::replace);
            }
        } catch (const std::exception &error) {
            throw CloudRecoveryException(CloudRecoveryMessages::settingsNotCopied(
                QString::fromStdString(table), QString::fromUtf8(error.what())));
        }
    }
    unit.commit();
}

// The live database's unsent events of this register that the server does not have yet; a live
// database whose events cannot be read keeps none, and says so.
std::vector<Event> keptEvents(SQLite::Database &target, SQLite::Database *live, const Identity &identity,
                              QStringList &skipped)
{
    std::vector<Event> kept;
    if (live == nullptr) {
        return kept;
    }
    try {
        if (!BackupFiles::hasTable(*live, "events")) {
            return kept;
        }
        SQLite::Statement rows(*live,
                               "SELECT * FROM events WHERE sent = 0 AND register_id = ? ORDER BY sequence");
        rows.bind(1, utf8(identity.registerId));
        SQLite::Statement known(target, "SELECT 1 FROM recovery_staging WHERE id = ? LIMIT 1");
        std::vector<SqlRow> unsent;
        while (rows.executeStep()) {
            SqlRow row = RestoreRows::readRow(rows);
            const std::optional<QString> id = RestoreRows::textIn(row, "id");
            if (id) {
                known.bind(1, utf8(*id));
                const bool onServer = known.executeStep();
                known.reset();
                if (onServer) {
                    continue;
                }
            }
            unsent.push_back(std::move(row));
        }
        kept = RestoreReconcile::eventsFromRows(unsent, skipped);
    } catch (const std::exception &error) {
        skipped << QStringLiteral("Eventos sin enviar de la base actual: %1")
                       .arg(QString::fromUtf8(error.what()));
        kept.clear();
    }
    return kept;
}

struct LiveCounters
{
    qint64 sequence = 0;
    ReceiptCounters receipts;
};

std::optional<LiveCounters> liveCounters(SQLite::Database *live, QStringList &skipped)
{
    if (live == nullptr) {
        return std::nullopt;
    }
    try {
        LiveCounters counters;
        if (BackupFiles::hasTable(*live, "sequence_counter")) {
            SQLite::Statement row(*live, "SELECT value FROM sequence_counter WHERE id = 1");
            if (row.executeStep() && !row.getColumn(0).isNull()) {
                counters.sequence = row.getColumn(0).getInt64();
            }
        }
        counters.receipts = BackupFiles::receiptCounters(*live);
        return counters;
    } catch (const std::exception &error) {
        skipped << QStringLiteral("Contadores de la base actual: %1").arg(QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

void bump(std::vector<std::pair<QString, qint64>> &counters, const QString &prefix, qint64 number)
{
    const auto found = std::find_if(counters.begin(), counters.end(),
                                    [&](const auto &entry) { return entry.first == prefix; });
    if (found == counters.end()) {
        counters.emplace_back(prefix, number);
    } else {
        found->second = std::max(found->second, number);
    }
}

void writeKeptAndCounters(SQLite::Database &target, const std::vector<Event> &kept, const RecoveryPage &last,
                          const std::optional<LiveCounters> &live, const Identity &identity)
{
    SQLite::Transaction unit(target);
    SQLite::Statement insert(target,
                             "INSERT OR IGNORE INTO events (id, type, organization_id, branch_id,"
                             " register_id, user_id, source, sequence, occurred_at, payload, sent, sent_at)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, NULL)");
    for (const Event &event : kept) {
        EventStoreSqlite::bindColumns(insert, event);
        insert.exec();
        insert.reset();
    }
    SQLite::Statement highest(target, "SELECT COALESCE(MAX(sequence), 0) FROM events");
    highest.executeStep();
    qint64 sequence = std::max<qint64>(last.lastSequence, highest.getColumn(0).getInt64());
    std::vector<std::pair<QString, qint64>> receipts;
    bump(receipts, identity.receiptPrefix, 0);
    if (last.receiptPrefix) {
        bump(receipts, *last.receiptPrefix, last.lastReceiptSequence);
    }
    for (const auto &[prefix, number] : RestoreReconcile::foliosInLog(target)) {
        bump(receipts, prefix, number);
    }
    if (live) {
        sequence = std::max<qint64>(sequence, live->sequence);
        for (const auto &[prefix, number] : live->receipts) {
            bump(receipts, prefix, number);
        }
    }
    SQLite::Statement counter(target, "INSERT OR REPLACE INTO sequence_counter (id, value) VALUES (1, ?)");
    counter.bind(1, static_cast<int64_t>(sequence));
    counter.exec();
    SQLite::Statement receipt(target,
                              "INSERT OR REPLACE INTO receipt_counter (prefix, sequence) VALUES (?, ?)");
    for (const auto &[prefix, number] : receipts) {
        receipt.bind(1, utf8(prefix));
        receipt.bind(2, static_cast<int64_t>(number));
        receipt.exec();
        receipt.reset();
    }
    unit.commit();
}

// Own events first, then the tables the replay and the ledgers write.
void prepareTables(AppDatabase &database, const ReplayTools &tools)
{
    StockSqlite(database.connection(), tools.clock, tools.ids).migrate();
    CustomerRepository(database).migrate();
    migrateCashierSchema(database.connection(), tools.hasher);
    CurrencyCatalog formatting;
    BusinessSettingsRepository(database, std::nullopt, formatting, tools.clock, tools.ids).migrate();
}

void report(const CloudRecoveryProgressCallback &onProgress, const QString &phase, int pages, qint64 events)
{
    if (onProgress) {
        onProgress(CloudRecoveryProgress{phase, pages, events});
    }
}

} // namespace

CloudRecovery::CloudRecovery(std::unique_ptr<RecoverySource> source, Identity identity, QString token,
                             ReplayTools tools)
    : _source(std::move(source))
    , _identity(std::move(identity))
    , _token(std::move(token))
    , _tools(tools)
{
}

QCoro::Task<CloudRecoveryReport>
CloudRecovery::rebuildInto(QString path, CloudRecoveryProgressCallback onProgress, SQLite::Database *live)
{
    if (QFileInfo::exists(path)) {
        throw CloudRecoveryException(CloudRecoveryMessages::fileExists(path));
    }
    report(onProgress, CloudRecoveryMessages::downloading(), 0, 0);
    AppDatabase database = AppDatabase::open(path);
    try {
        SQLite::Database &connection = database.connection();
        createStaging(connection);
        QString cursor = QStringLiteral("0");
        RecoveryPage last;
        int pages = 0;
        qint64 position = 0;
        bool hasMore = true;
        while (hasMore) {
            RecoveryPage page = co_await _source->page(cursor);
            if (page.hasMore && page.cursor == cursor) {
                throw CloudRecoveryException(CloudRecoveryMessages::repeatedPage());
            }
            stagePage(connection, page.events, position);
            ++pages;
            report(onProgress, CloudRecoveryMessages::downloading(), pages, position);
            cursor = page.cursor;
            hasMore = page.hasMore;
            page.events.clear();
            last = std::move(page);
        }
        const Converted converted = convertStaged(connection, _identity, _tools.clock.now().toIso());
        report(onProgress, CloudRecoveryMessages::rebuilding(), pages, converted.events);

        CloudRecoveryReport result;
        result.events = converted.events;
        result.skipped = converted.unreadable;
        prepareTables(database, _tools);
        if (live != nullptr) {
            copySettings(connection, *live);
            ensureDepartmentCatalog(connection, _tools.clock, _tools.ids);
        }
        const std::vector<Event> kept = keptEvents(connection, live, _identity, result.skipped);
        result.kept = static_cast<qint64>(kept.size());
        writeKeptAndCounters(connection, kept, last, liveCounters(live, result.skipped), _identity);
        CredentialsRepository(connection).save(Credentials{_token, _identity, cursor});

        forEachStagedChunk(connection, [&](const std::vector<Event> &chunk) {
            result.skipped << RestoreReconcile::replayEvents(database, chunk, _tools).skipped;
        });
        result.skipped << RestoreReconcile::replayEvents(database, kept, _tools).skipped;
        connection.exec("DROP TABLE recovery_staging");
        deriveLedgers(database, _tools);
        BackupFiles::requireIntegrity(connection);
        result.receiptCounters = BackupFiles::receiptCounters(connection);
        database.close();
        co_return result;
    } catch (...) {
        database.close();
        throw;
    }
}

namespace {

qint64 openShifts(SQLite::Database &connection)
{
    if (!BackupFiles::hasTable(connection, "shifts")) {
        return 0;
    }
    SQLite::Statement count(connection, "SELECT COUNT(*) FROM shifts WHERE closed_at IS NULL");
    return count.executeStep() ? count.getColumn(0).getInt64() : 0;
}

} // namespace

QCoro::Task<CloudRecoveryReport> recoverFromCloud(BackupService &backups, CloudRecovery recovery,
                                                  RestorePause &pause, const Clock &clock,
                                                  CloudRecoveryProgressCallback onProgress)
{
    SQLite::Database &working = backups.connection();
    if (openShifts(working) > 0) {
        throw BackupException(
            BackupFailure::openShift,
            QStringLiteral("Hay un turno abierto. Ciérralo (corte de caja) antes de recuperar."));
    }
    pause.pause();
    QString temporary;
    bool copied = false;
    try {
        if (!QDir().mkpath(backups.folder())) {
            throw UserError(
                QStringLiteral("No se pudo crear la carpeta de respaldos %1.").arg(backups.folder()));
        }
        temporary = BackupFiles::tempIn(backups.folder(), QStringLiteral("nube"), clock.now().micros());
        CloudRecoveryReport result = co_await recovery.rebuildInto(temporary, onProgress, &working);
        report(onProgress, CloudRecoveryMessages::savingBackup(), 0, 0);
        co_await backups.create(BackupReason::beforeRestore);
        BackupFiles::copyWholeInto(working, temporary,
                                   QStringLiteral("No se pudo copiar lo recuperado a la base"));
        copied = true;
        try {
            working.exec("PRAGMA journal_mode = WAL;");
            BackupFiles::requireIntegrity(working);
        } catch (const std::exception &error) {
            throw CloudRecoveryException::afterChange(
                CloudRecoveryMessages::changedAfterCopy(QString::fromUtf8(error.what())));
        }
        deleteWithCompanions(temporary);
        co_return result;
    } catch (...) {
        if (!temporary.isEmpty()) {
            deleteWithCompanions(temporary);
        }
        // After the copy the working database no longer matches the register: its writers stay
        // still until the session ends.
        if (!copied) {
            pause.resume();
        }
        throw;
    }
}

namespace {

// A rebuild in a file beside `path` that then takes its name; with `onlyWhenSomethingCame` a server
// that delivered nothing leaves `path` as it was and gives none.
QCoro::Task<std::optional<CloudRecoveryReport>> rebuildFile(QString path, CloudRecovery recovery,
                                                            const Clock &clock,
                                                            CloudRecoveryProgressCallback onProgress,
                                                            bool onlyWhenSomethingCame)
{
    const QString temporary = path + QStringLiteral(".nube-") + QString::number(clock.now().micros());
    std::unique_ptr<SQLite::Database> live;
    if (QFileInfo::exists(path)) {
        try {
            live = std::make_unique<SQLite::Database>(QFile::encodeName(path).toStdString(),
                                                      SQLite::OPEN_READONLY);
            SQLite::Statement schema(*live, "SELECT COUNT(*) FROM sqlite_master");
            schema.executeStep();
        } catch (const std::exception &error) {
            qCWarning(cloudRecoveryLog) << "La base dañada no se pudo leer:" << error.what();
            live.reset();
        }
    }
    CloudRecoveryReport result;
    try {
        result = co_await recovery.rebuildInto(temporary, onProgress, live.get());
    } catch (...) {
        deleteWithCompanions(temporary);
        live.reset();
        throw;
    }
    live.reset();
    if (onlyWhenSomethingCame && result.events == 0) {
        deleteWithCompanions(temporary);
        co_return std::nullopt;
    }
    try {
        BackupFiles::replaceSettingAside(path, temporary,
                                         BackupFiles::stamp(clock.now().toDateTime().toLocalTime()));
    } catch (...) {
        deleteWithCompanions(temporary);
        throw;
    }
    co_return result;
}

} // namespace

QCoro::Task<CloudRecoveryReport> recoverDatabaseFileFromCloud(QString path, CloudRecovery recovery,
                                                              const Clock &clock,
                                                              CloudRecoveryProgressCallback onProgress)
{
    QCoro::Task<std::optional<CloudRecoveryReport>> rebuilding =
        rebuildFile(std::move(path), std::move(recovery), clock, std::move(onProgress), false);
    std::optional<CloudRecoveryReport> result = co_await std::move(rebuilding);
    co_return std::move(*result);
}

bool needsCloudHistory(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        return true;
    }
    try {
        SQLite::Database file(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement tables(file,
                                 "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'events'");
        if (!tables.executeStep()) {
            return true;
        }
        SQLite::Statement any(file, "SELECT 1 FROM events LIMIT 1");
        return !any.executeStep();
    } catch (const SQLite::Exception &error) {
        // A damaged file is for the error screen and its recovery, not for a silent rewrite.
        qCWarning(cloudRecoveryLog) << "archivo ilegible, sin historial:" << error.what();
        return false;
    }
}

QCoro::Task<std::optional<CloudRecoveryReport>> bringHistoryFromCloud(QString path, CloudRecovery recovery,
                                                                      const Clock &clock)
{
    if (!needsCloudHistory(path)) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<CloudRecoveryReport>> rebuilding =
        rebuildFile(std::move(path), std::move(recovery), clock, {}, true);
    co_return co_await std::move(rebuilding);
}
