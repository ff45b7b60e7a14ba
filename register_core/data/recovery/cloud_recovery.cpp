#include "data/recovery/cloud_recovery.h"

#include "data/backup/backup_files.h"
#include "data/backup/backup_service.h"
#include "data/backup/restore_rows.h"
#include "data/backup/restore_types.h"
#include "data/cashiers/cashier_schema.h"
#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/database/connection_turn.h"
#include "data/database/summary_catch_up.h"
#include "data/departments/department_catalog.h"
#include "data/events/event_store_sqlite.h"
#include "data/events/ledger_replay.h"
#include "data/events/sequence_margin.h"
#include "data/identity/credentials_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/sql_values.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <tuple>
#include <unordered_set>
#include <variant>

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

// The rebuild's file is thrown away unless the whole rebuild succeeds, so its commits need not
// wait for the disk; the last one does, before the file can take the database's place.
void commitWithoutWaiting(SQLite::Database &connection)
{
    connection.exec("PRAGMA synchronous = OFF");
}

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

// The download's file while pages come in; used by one worker job at a time.
struct StagingFile
{
    void open(const QString &path)
    {
        database.emplace(AppDatabase::open(path));
        commitWithoutWaiting(database->connection());
        createStaging(database->connection());
    }
    void stage(const std::vector<Json> &events) { stagePage(database->connection(), events, position); }
    void close()
    {
        if (database) {
            database->close();
        }
    }

    std::optional<AppDatabase> database;
    // The last position written; only the jobs read it.
    qint64 position = 0;
};

// Runs `work` on a worker; what it throws comes back as it was thrown.
std::exception_ptr runCaught(const std::function<void()> &work)
{
    try {
        work();
        return {};
    } catch (...) {
        return std::current_exception();
    }
}

// Temporaries stay out of the awaited expressions: the compiler destroys some of them twice.
QCoro::Task<> offThisThread(std::function<void()> work)
{
    QFuture<std::exception_ptr> working = QtConcurrent::run(runCaught, std::move(work));
    const std::exception_ptr failure = co_await working;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QString nameOf(qint64 position, const std::optional<std::string> &id)
{
    return id ? QString::fromStdString(*id) : QStringLiteral("evento %1 de la descarga").arg(position);
}

// A staged event as its row holds it, and as it reads.
struct StagedRow
{
    qint64 position = 0;
    std::optional<std::string> id;
    std::string text;
    std::optional<Event> event;
    // Why it does not read.
    std::exception_ptr failure;
};

std::vector<StagedRow> readRows(std::vector<StagedRow> rows)
{
    for (StagedRow &row : rows) {
        try {
            row.event = Event::fromJson(parseJson(row.text));
        } catch (...) {
            row.failure = std::current_exception();
        }
        std::string().swap(row.text);
    }
    return rows;
}

// Two helpers read a chunk, half each: the passes that do little with each event wait for its
// reading, not the other way round.
std::vector<StagedRow> readRowsInTwo(std::vector<StagedRow> rows)
{
    const auto half = rows.begin() + static_cast<std::ptrdiff_t>(rows.size() / 2);
    std::vector<StagedRow> second(std::make_move_iterator(half), std::make_move_iterator(rows.end()));
    rows.erase(half, rows.end());
    std::future<std::vector<StagedRow>> other = std::async(std::launch::async, readRows, std::move(second));
    rows = readRows(std::move(rows));
    std::vector<StagedRow> rest = other.get();
    rows.insert(rows.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return rows;
}

// The staged events in the server's order, `replayChunk` at a time. Reading the text of thousands
// of events is a good share of a rebuild: each chunk is read on helper threads while the caller
// works through the one before it.
class StagedChunks final
{
public:
    explicit StagedChunks(SQLite::Database &connection)
        : _rows(connection, "SELECT position, id, event FROM recovery_staging ORDER BY position")
    {
        readAhead();
    }

    // Empty once every row was handed out.
    std::vector<StagedRow> next()
    {
        if (!_ahead.valid()) {
            return {};
        }
        std::vector<StagedRow> chunk = _ahead.get();
        readAhead();
        return chunk;
    }

private:
    void readAhead()
    {
        std::vector<StagedRow> rows;
        while (!_done && rows.size() < static_cast<std::size_t>(replayChunk)) {
            if (!_rows.executeStep()) {
                _done = true;
                break;
            }
            StagedRow row;
            row.position = _rows.getColumn(0).getInt64();
            if (!_rows.getColumn(1).isNull()) {
                row.id = _rows.getColumn(1).getString();
            }
            row.text = _rows.getColumn(2).getString();
            rows.push_back(std::move(row));
        }
        _ahead = rows.empty() ? std::future<std::vector<StagedRow>>()
                              : std::async(std::launch::async, readRowsInTwo, std::move(rows));
    }

    SQLite::Statement _rows;
    bool _done = false;
    // Waited for when the reader goes: the helper never outlives what it reads.
    std::future<std::vector<StagedRow>> _ahead;
};

// Visits the staged events, which all read (the conversion checked them), in the server's order,
// `replayChunk` at a time.
template <typename Visit> void forEachStagedChunk(SQLite::Database &connection, Visit visit)
{
    StagedChunks chunks(connection);
    std::vector<Event> events;
    for (std::vector<StagedRow> chunk = chunks.next(); !chunk.empty(); chunk = chunks.next()) {
        events.clear();
        for (StagedRow &row : chunk) {
            if (row.failure) {
                std::rethrow_exception(row.failure);
            }
            events.push_back(std::move(*row.event));
        }
        visit(events);
    }
}

// What the ledger projection goes through: the staged log and the events that had not gone up,
// or without a download the register's whole log.
qint64 eventsToProject(SQLite::Database &connection, bool downloaded)
{
    SQLite::Statement count(connection, downloaded ? "SELECT (SELECT COUNT(*) FROM recovery_staging)"
                                                     " + (SELECT COUNT(*) FROM events WHERE sent = 0)"
                                                   : "SELECT COUNT(*) FROM events");
    count.executeStep();
    return count.getColumn(0).getInt64();
}

// Checks every staged event and writes this register's own into the log as sent. An event that
// does not read, or another business's, fails the whole rebuild: a log with a hole is not the log.
// Tells how many it checked after each chunk; the owner's cancel is seen at the next event.
qint64 convertStaged(SQLite::Database &connection, const Identity &identity, const QString &sentAt,
                     const CloudRecoveryStop &stop, const std::function<void(qint64 checked)> &afterChunk)
{
    qint64 converted = 0;
    SQLite::Transaction unit(connection);
    StagedChunks chunks(connection);
    SQLite::Statement insert(
        connection, "INSERT OR IGNORE INTO events (id, type, organization_id, branch_id, register_id,"
                    " user_id, source, sequence, occurred_at, payload, sent, sent_at, receipt_number)"
                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)");
    for (std::vector<StagedRow> chunk = chunks.next(); !chunk.empty(); chunk = chunks.next()) {
        for (const StagedRow &row : chunk) {
            throwIfStopped(stop);
            if (row.failure) {
                try {
                    std::rethrow_exception(row.failure);
                } catch (const std::exception &error) {
                    qCWarning(cloudRecoveryLog)
                        << "Evento del servidor ilegible:" << nameOf(row.position, row.id) << error.what();
                }
                throw CloudRecoveryException(CloudRecoveryMessages::incompleteHistory(
                    QStringLiteral("un evento no se pudo leer: %1").arg(nameOf(row.position, row.id))));
            }
            const Event &event = *row.event;
            if (event.organizationId() != identity.organizationId) {
                throw CloudRecoveryException(CloudRecoveryMessages::otherBusiness());
            }
            ++converted;
            if (event.registerId() == identity.registerId) {
                EventStoreSqlite::bindColumns(insert, event);
                insert.bind(11, utf8(sentAt));
                EventStoreSqlite::bindReceiptNumber(insert, 12, event);
                insert.exec();
                insert.reset();
            }
        }
        afterChunk(converted);
    }
    unit.commit();
    return converted;
}

// The server's block says how far this register's log goes; every own number up to it must be
// here, from the server or among the kept events that had not gone up. A log without the block, or
// whose last numbers did not come, is cut: a later try may bring it whole. Numbers missing below
// the last that came are holes the server cannot fill (events it refused): they fail with their
// count unless the owner accepted that many. Returns how many the rebuild goes on without.
qint64 requireWholeOwnLog(SQLite::Database &connection, const RecoveryPage &last, const Identity &identity,
                          const std::vector<Event> &kept, qint64 acceptedMissing)
{
    if (!last.hasRegisterBlock) {
        throw CloudRecoveryException(
            CloudRecoveryMessages::incompleteHistory(QStringLiteral("falta el bloque de esta caja")));
    }
    SQLite::Statement own(connection,
                          "SELECT DISTINCT sequence FROM events WHERE register_id = ? ORDER BY sequence");
    own.bind(1, utf8(identity.registerId));
    std::vector<qint64> fromServer;
    while (own.executeStep()) {
        fromServer.push_back(own.getColumn(0).getInt64());
    }
    const qint64 highest = fromServer.empty() ? 0 : fromServer.back();
    std::vector<qint64> present = fromServer;
    for (const Event &event : kept) {
        present.push_back(event.sequence());
    }
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    const auto held = [&present](qint64 from, qint64 to) {
        return std::count_if(present.begin(), present.end(),
                             [from, to](qint64 sequence) { return sequence >= from && sequence <= to; });
    };
    const qint64 tail = last.lastSequence - highest;
    if (tail < 0 || held(highest + 1, last.lastSequence) < tail) {
        throw CloudRecoveryException(CloudRecoveryMessages::incompleteHistory(
            QStringLiteral("llegaron %1 de las %2 operaciones de esta caja")
                .arg(static_cast<qint64>(fromServer.size()))
                .arg(last.lastSequence)));
    }
    const qint64 missing = last.lastSequence - held(1, last.lastSequence);
    if (missing > acceptedMissing) {
        throw CloudRecoveryException::holes(CloudRecoveryMessages::holesInHistory(missing, last.lastSequence),
                                            missing);
    }
    return missing;
}

// A rebuild without some of the register's operations cannot know their receipt numbers: the
// numbering moves ahead as it does after a restore over a database that could not be read.
void moveReceiptsAhead(SQLite::Database &target, Timestamp now)
{
    SQLite::Statement newest(target, "SELECT MAX(occurred_at) FROM events");
    std::optional<Timestamp> asOf;
    if (newest.executeStep() && !newest.getColumn(0).isNull()) {
        asOf = Timestamp::tryParseIso(QString::fromStdString(newest.getColumn(0).getString()));
    }
    SQLite::Statement ahead(target, "UPDATE receipt_counter SET sequence = sequence + ?");
    ahead.bind(1, static_cast<int64_t>(RestoreReconcile::receiptMargin(target, asOf.value_or(now), now)));
    ahead.exec();
}

struct LiveCounters
{
    qint64 sequence = 0;
    ReceiptCounters receipts;
    // Numbers a restore drew past a margin, still waiting for the server's word: the unsent events
    // kept carry them, and they must not go up before the next pull has settled them.
    std::optional<SequenceMargin::Waiting> margin;
};

// What the rebuild takes from the database it replaces, read on the thread that owns that
// connection before the rebuild goes to its worker: settings the server does not hold, the events
// that had not gone up, and the numbers already used.
struct LiveHandOver
{
    // Table name, its CREATE statement and its rows, in copying order.
    std::vector<std::tuple<std::string, std::string, std::vector<SqlRow>>> settings;
    std::vector<SqlRow> unsent;
    std::optional<LiveCounters> counters;
    QStringList skipped;
};

std::vector<std::string> copyOrder()
{
    std::vector<std::string> order;
    for (const char *table : copiedTables) {
        order.emplace_back(table);
        if (std::string(table) == "cashiers") {
            order.emplace_back(pinKeyTable);
        }
    }
    return order;
}

// A table that cannot be read fails the rebuild: half a `cashiers` or PIN key can lock the owner out.
void readSettings(SQLite::Database &live, LiveHandOver &handOver)
{
    std::map<std::string, std::string> definitions;
    SQLite::Statement tables(live,
                             "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND sql IS NOT NULL");
    while (tables.executeStep()) {
        definitions[tables.getColumn(0).getString()] = tables.getColumn(1).getString();
    }
    for (const std::string &table : copyOrder()) {
        const auto definition = definitions.find(table);
        if (definition == definitions.end()) {
            continue;
        }
        try {
            handOver.settings.emplace_back(table, definition->second, RestoreRows::readAll(live, table));
        } catch (const std::exception &error) {
            throw CloudRecoveryException(CloudRecoveryMessages::settingsNotCopied(
                QString::fromStdString(table), QString::fromUtf8(error.what())));
        }
    }
}

void copySettings(SQLite::Database &target, const LiveHandOver &handOver)
{
    SQLite::Transaction unit(target);
    for (const auto &[table, definition, rows] : handOver.settings) {
        try {
            if (!BackupFiles::hasTable(target, table.c_str())) {
                target.exec(definition);
            }
            target.exec("DELETE FROM " + RestoreRows::quoted(table));
            for (const SqlRow &row : rows) {
                RestoreRows::insertRow(target, table, row, RestoreRows::OnConflict::replace);
            }
        } catch (const std::exception &error) {
            throw CloudRecoveryException(CloudRecoveryMessages::settingsNotCopied(
                QString::fromStdString(table), QString::fromUtf8(error.what())));
        }
    }
    unit.commit();
}

void readUnsent(SQLite::Database &live, const Identity &identity, LiveHandOver &handOver)
{
    try {
        if (!BackupFiles::hasTable(live, "events")) {
            return;
        }
        SQLite::Statement rows(live,
                               "SELECT * FROM events WHERE sent = 0 AND register_id = ? ORDER BY sequence");
        rows.bind(1, utf8(identity.registerId));
        while (rows.executeStep()) {
            handOver.unsent.push_back(RestoreRows::readRow(rows));
        }
    } catch (const std::exception &error) {
        handOver.skipped << QStringLiteral("Eventos sin enviar de la base actual: %1")
                                .arg(QString::fromUtf8(error.what()));
        handOver.unsent.clear();
    }
}

// The live database's unsent events of this register that the server does not have yet.
std::vector<Event> keptEvents(SQLite::Database &target, const std::vector<SqlRow> &unsent,
                              QStringList &skipped)
{
    SQLite::Statement known(target, "SELECT 1 FROM recovery_staging WHERE id = ? LIMIT 1");
    std::vector<SqlRow> notOnServer;
    for (const SqlRow &row : unsent) {
        const std::optional<QString> id = RestoreRows::textIn(row, "id");
        if (id) {
            known.bind(1, utf8(*id));
            const bool onServer = known.executeStep();
            known.reset();
            if (onServer) {
                continue;
            }
        }
        notOnServer.push_back(row);
    }
    return RestoreReconcile::eventsFromRows(notOnServer, skipped);
}

// How many of the kept events the server had refused for good.
qint64 refusedAmong(const std::vector<SqlRow> &unsent, const std::vector<Event> &kept)
{
    std::set<QString> keptIds;
    for (const Event &event : kept) {
        keptIds.insert(event.id());
    }
    return std::count_if(unsent.begin(), unsent.end(), [&keptIds](const SqlRow &row) {
        const std::optional<QString> id = RestoreRows::textIn(row, "id");
        return id && keptIds.count(*id) > 0 && RestoreRows::integerIn(row, "failed").value_or(0) == 1;
    });
}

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
        counters.margin = SequenceMargin::waiting(*live);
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

// A kept event goes back unsent; one the server refused for good keeps its refusal, its reason and
// the contract it was refused under, or the next sync would send it only to have it refused again.
void writeKept(SQLite::Database &target, const std::vector<Event> &kept, const std::vector<SqlRow> &unsent)
{
    std::map<QString, const SqlRow *> rows;
    for (const SqlRow &row : unsent) {
        if (const std::optional<QString> id = RestoreRows::textIn(row, "id")) {
            rows.emplace(*id, &row);
        }
    }
    SQLite::Statement insert(target, "INSERT OR IGNORE INTO events (id, type, organization_id, branch_id,"
                                     " register_id, user_id, source, sequence, occurred_at, payload, sent,"
                                     " sent_at, receipt_number, failed, failed_contract, failed_reason)"
                                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, NULL, ?, ?, ?, ?)");
    for (const Event &event : kept) {
        EventStoreSqlite::bindColumns(insert, event);
        EventStoreSqlite::bindReceiptNumber(insert, 11, event);
        const auto row = rows.find(event.id());
        const bool refused =
            row != rows.end() && RestoreRows::integerIn(*row->second, "failed").value_or(0) == 1;
        insert.bind(12, refused ? 1 : 0);
        bindOptional(insert, 13,
                     refused ? RestoreRows::textIn(*row->second, "failed_contract") : std::nullopt);
        bindOptional(insert, 14, refused ? RestoreRows::textIn(*row->second, "failed_reason") : std::nullopt);
        insert.exec();
        insert.reset();
    }
}

void writeKeptAndCounters(SQLite::Database &target, const std::vector<Event> &kept,
                          const std::vector<SqlRow> &unsent, const RecoveryPage &last,
                          const std::optional<LiveCounters> &live, const Identity &identity)
{
    SQLite::Transaction unit(target);
    writeKept(target, kept, unsent);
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
    if (live && live->margin) {
        SequenceMargin::begin(target, live->margin->lastKnown, live->margin->marginEnd);
    }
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

void report(const CloudRecoveryProgressCallback &onProgress, const QString &phase, int pages, qint64 events,
            qint64 total = 0)
{
    if (onProgress) {
        onProgress(CloudRecoveryProgress{phase, pages, events, total});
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

namespace {

// Where the download stopped: the rebuild's worker takes it from here.
struct Downloaded
{
    RecoveryPage last;
    QString cursor;
    int pages = 0;
    // The events the pages brought, staged.
    qint64 events = 0;
};

// Progress from the worker reaches the callback on the thread that asked for it, in order.
CloudRecoveryProgressCallback postedTo(QObject *home, CloudRecoveryProgressCallback onProgress)
{
    if (!onProgress) {
        return {};
    }
    QPointer<QObject> alive(home);
    return [alive, onProgress = std::move(onProgress)](const CloudRecoveryProgress &step) {
        if (alive) {
            QMetaObject::invokeMethod(
                alive.data(), [onProgress, step] { onProgress(step); }, Qt::QueuedConnection);
        }
    };
}

// The rebuild goes through the log four times, checking what came, the business's records, the
// summaries the register keeps of its own sales and the ledgers, then checks and closes the file it
// wrote: its count is the share of the five passes done, in operations of the log, so the bar only
// moves forward and ends at the total once the file is closed.
struct RebuildShare
{
    enum class Pass { checking, records, summaries, ledgers, finishing };
    static constexpr qint64 passes = 5;

    void tell(Pass pass, qint64 done, qint64 of) const
    {
        const qint64 before = static_cast<qint64>(pass) * total;
        report(onProgress, CloudRecoveryMessages::rebuilding(), pages, (before + partOf(done, of)) / passes,
               total);
    }
    qint64 partOf(qint64 done, qint64 of) const { return of > 0 ? done * total / of : total; }

    const CloudRecoveryProgressCallback &onProgress;
    int pages = 0;
    qint64 total = 0;
};

// While it lives, a statement under way on the connection ends at the owner's cancel instead of
// running to its end: the check of one large table of a whole business's file takes over a second.
class StopInterrupts final
{
public:
    StopInterrupts(SQLite::Database &connection, const CloudRecoveryStop &stop)
        : _handle(connection.getHandle())
    {
        if (stop) {
            sqlite3_progress_handler(_handle, 1000, &StopInterrupts::isStopped, stop.get());
        }
    }
    ~StopInterrupts() { sqlite3_progress_handler(_handle, 0, nullptr, nullptr); }
    StopInterrupts(const StopInterrupts &) = delete;
    StopInterrupts &operator=(const StopInterrupts &) = delete;

private:
    static int isStopped(void *stop)
    {
        return static_cast<const RecoveryStop *>(stop)->isRequested() ? 1 : 0;
    }

    sqlite3 *_handle;
};

// Checks the rebuilt file a table at a time and closes it, telling each step and seeing the owner's
// cancel between two and inside a table's check. Closing copies the write-ahead log into the file
// and waits for the disk: the copy goes first, without waiting, so that a cancel after it still
// finds a file to throw away, and the close then waits once, for the whole file, instead of first
// for the whole log and then for the file.
void checkAndClose(AppDatabase &database, const CloudRecoveryStop &stop, const RebuildShare &share)
{
    SQLite::Database &connection = database.connection();
    int steps = 0;
    {
        const StopInterrupts interrupts(connection, stop);
        BackupFiles::requireIntegrityByTable(connection, [&](int checked, int tables) {
            throwIfStopped(stop);
            // The close is the last step.
            steps = tables + 1;
            share.tell(RebuildShare::Pass::finishing, checked, steps);
        });
    }
    connection.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    throwIfStopped(stop);
    connection.exec("PRAGMA synchronous = FULL");
    // A commit that changes nothing: a close with nothing left to copy would not wait for the disk.
    connection.exec("UPDATE sequence_counter SET value = value WHERE id = 1");
    database.close();
    share.tell(RebuildShare::Pass::finishing, steps, steps);
}

// Everything after the download, on a connection of its own to the new file: nothing here touches
// the interface thread or the database being replaced.
CloudRecoveryReport rebuildStaged(const QString &path, const Identity &identity, const QString &token,
                                  const ReplayTools &tools, const Downloaded &downloaded,
                                  const LiveHandOver &live, const CloudRecoveryProgressCallback &onProgress,
                                  const CloudRecoveryStop &stop, qint64 acceptedMissing)
{
    AppDatabase database = AppDatabase::open(path);
    try {
        SQLite::Database &connection = database.connection();
        commitWithoutWaiting(connection);
        const RebuildShare share{onProgress, downloaded.pages, downloaded.events};
        share.tell(RebuildShare::Pass::checking, 0, downloaded.events);
        const qint64 total =
            convertStaged(connection, identity, tools.clock.now().toIso(), stop, [&](qint64 checked) {
                share.tell(RebuildShare::Pass::checking, checked, downloaded.events);
            });
        CloudRecoveryReport result;
        result.skipped = live.skipped;
        const std::vector<Event> kept = keptEvents(connection, live.unsent, result.skipped);
        result.missing = requireWholeOwnLog(connection, downloaded.last, identity, kept, acceptedMissing);
        result.events = total;
        throwIfStopped(stop);
        prepareTables(database, tools);
        if (!live.settings.empty()) {
            copySettings(connection, live);
            ensureDepartmentCatalog(connection, tools.clock, tools.ids);
        }
        result.kept = static_cast<qint64>(kept.size());
        result.keptRefused = refusedAmong(live.unsent, kept);
        writeKeptAndCounters(connection, kept, live.unsent, downloaded.last, live.counters, identity);
        if (result.missing > 0) {
            moveReceiptsAhead(connection, tools.clock.now());
        }
        CredentialsRepository(connection).save(Credentials{token, identity, downloaded.cursor});
        // The counters read every receipt of the register's own log.
        throwIfStopped(stop);
        {
            // One replay for the whole log: its stores are built once and it commits once.
            EventReplay business(database, tools);
            qint64 done = 0;
            forEachStagedChunk(connection, [&](const std::vector<Event> &chunk) {
                throwIfStopped(stop);
                for (const Event &event : chunk) {
                    business.apply(event);
                }
                done += static_cast<qint64>(chunk.size());
                share.tell(RebuildShare::Pass::records, done, total);
            });
            result.skipped << business.finish().skipped;
        }
        result.skipped << RestoreReconcile::replayEvents(database, kept, tools).skipped;
        throwIfStopped(stop);
        // The summaries a close would write go in without waiting, a stretch at a time, before the
        // ledgers: the first sale of another register the ledgers meet would otherwise have them all
        // written at once, with nothing told and no cancel seen. The close then copies the
        // write-ahead log into the file and waits for the disk to hold it.
        bool summarised = false;
        SummaryCatchUp(connection).catchUp([&share, &stop, &summarised](qint64 done, qint64 of) {
            throwIfStopped(stop);
            share.tell(RebuildShare::Pass::summaries, done, of);
            summarised = true;
        });
        if (!summarised) {
            // Nothing to summarise: the bar moves on all the same.
            share.tell(RebuildShare::Pass::summaries, 0, 0);
        }
        projectLedgers(database, tools, identity, stop, [&share](qint64 done, qint64 of) {
            share.tell(RebuildShare::Pass::ledgers, done, of);
        });
        // The ledgers' commit and the staging's removal take a while on a long log.
        throwIfStopped(stop);
        connection.exec("DROP TABLE recovery_staging");
        throwIfStopped(stop);
        result.receiptCounters = BackupFiles::receiptCounters(connection);
        checkAndClose(database, stop, share);
        return result;
    } catch (...) {
        // The caller deletes the file.
        database.discard();
        // A statement the cancel ended fails as interrupted: it is the cancellation.
        throwIfStopped(stop);
        throw;
    }
}

struct RebuildInput
{
    QString path;
    Identity identity;
    QString token;
    ReplayTools tools;
    Downloaded downloaded;
    LiveHandOver live;
    CloudRecoveryProgressCallback onProgress;
    CloudRecoveryStop stop;
    qint64 acceptedMissing = 0;
};

using RebuildOutcome = std::variant<CloudRecoveryReport, std::exception_ptr>;

// A failure comes back as it was thrown: a future would turn it into an anonymous one.
RebuildOutcome rebuildOnWorker(const std::shared_ptr<const RebuildInput> &input)
{
    try {
        return rebuildStaged(input->path, input->identity, input->token, input->tools, input->downloaded,
                             input->live, input->onProgress, input->stop, input->acceptedMissing);
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace

void projectLedgers(AppDatabase &database, const ReplayTools &tools, const Identity &identity,
                    const CloudRecoveryStop &stop, const LedgerProjectionProgress &onChunk)
{
    SQLite::Database &connection = database.connection();
    // The business's log in the server's order, as this register met it; without a download, the
    // register's own log. What had not gone up yet goes in by its number among the register's own.
    const bool downloaded = BackupFiles::hasTable(connection, "recovery_staging");
    const qint64 total = onChunk ? eventsToProject(connection, downloaded) : 0;
    qint64 done = 0;
    const auto chunkDone = [&onChunk, &done, total](std::size_t events) {
        done += static_cast<qint64>(events);
        if (onChunk) {
            onChunk(done, total);
        }
    };
    SQLite::Transaction unit(connection);
    LedgerReplay replay(database, tools.ids, identity);
    // Each void or refund looks up what its sale took by the receipt; without an index that reads
    // every movement before it, once per reversal. The register itself keeps none (it would cost
    // every sale a write), so the index lives only as long as the replay.
    connection.exec("CREATE INDEX IF NOT EXISTS replay_sale_movements ON stock_movements (reference)"
                    " WHERE type = 'sale'");
    const auto apply = [&replay, &identity](const Event &event) {
        try {
            if (event.registerId() == identity.registerId) {
                replay.applyOwn(event);
            } else {
                replay.applyPulled(event);
            }
        } catch (const std::exception &error) {
            throw StateError(
                QStringLiteral("No se pudo rehacer el evento %1 (%2): %3")
                    .arg(event.id(), eventTypeKey(event.type()), QString::fromUtf8(error.what())));
        }
    };
    SQLite::Statement rows(connection, downloaded
                                           ? "SELECT * FROM events WHERE sent = 0 ORDER BY sequence, rowid"
                                           : "SELECT * FROM events ORDER BY sequence, rowid");
    std::vector<SqlRow> chunk;
    const auto flush = [&] {
        if (chunk.empty()) {
            return;
        }
        throwIfStopped(stop);
        QStringList unreadable;
        for (const Event &event : RestoreReconcile::eventsFromRows(chunk, unreadable)) {
            apply(event);
        }
        if (!unreadable.isEmpty()) {
            throw StateError(QStringLiteral("No se pudo leer el evento %1.").arg(unreadable.front()));
        }
        chunkDone(chunk.size());
        chunk.clear();
    };
    bool rowsLeft = rows.executeStep();
    // Takes the rows numbered before `sequence` (all of them without one) into the chunk.
    const auto takeRowsBefore = [&](std::optional<qint64> sequence) {
        while (rowsLeft && (!sequence || rows.getColumn("sequence").getInt64() < *sequence)) {
            chunk.push_back(RestoreRows::readRow(rows));
            rowsLeft = rows.executeStep();
            if (chunk.size() == static_cast<std::size_t>(replayChunk)) {
                flush();
            }
        }
    };
    if (downloaded) {
        forEachStagedChunk(connection, [&](const std::vector<Event> &staged) {
            throwIfStopped(stop);
            for (const Event &event : staged) {
                // An own event the server refused for good is numbered among the ones it took: it
                // goes back in its place, so a shift it opened is closed by the close that followed.
                if (rowsLeft && event.registerId() == identity.registerId) {
                    takeRowsBefore(event.sequence());
                    flush();
                }
                apply(event);
            }
            chunkDone(staged.size());
        });
    }
    takeRowsBefore(std::nullopt);
    flush();
    connection.exec("DROP INDEX IF EXISTS replay_sale_movements");
    unit.commit();
}

namespace {

// Hands the stop what ends the wait under way, for as long as it lives.
class StopListening final
{
public:
    StopListening(CloudRecoveryStop stop, std::function<void()> onRequest)
        : _stop(std::move(stop))
    {
        if (_stop) {
            _stop->listen(std::move(onRequest));
        }
    }
    ~StopListening()
    {
        if (_stop) {
            _stop->listen({});
        }
    }
    StopListening(const StopListening &) = delete;
    StopListening &operator=(const StopListening &) = delete;

private:
    CloudRecoveryStop _stop;
};

} // namespace

void RecoveryStop::request()
{
    _requested = true;
    if (_onRequest) {
        _onRequest();
    }
}

void throwIfStopped(const CloudRecoveryStop &stop)
{
    if (stop && stop->isRequested()) {
        throw CloudRecoveryException(CloudRecoveryMessages::cancelled());
    }
}

QCoro::Task<CloudRecoveryReport> CloudRecovery::rebuildInto(QString path,
                                                            CloudRecoveryProgressCallback onProgress,
                                                            SQLite::Database *live, CloudRecoveryStop stop)
{
    if (QFileInfo::exists(path)) {
        throw CloudRecoveryException(CloudRecoveryMessages::fileExists(path));
    }
    report(onProgress, CloudRecoveryMessages::downloading(), 0, 0);
    Downloaded downloaded;
    // The staging file is opened, written and closed on workers, one job at a time: a page of
    // thousands of events written and committed would hold the interface thread.
    const auto staging = std::make_shared<StagingFile>();
    std::exception_ptr downloadFailure;
    // A page is written while the next one is asked for, so the download does not wait for the
    // server and for the file in turn; the staging file still takes one job at a time.
    std::optional<QCoro::Task<>> writing;
    // The owner's cancel ends the page being asked for: a server gone silent half way through one
    // would hold the owner until the request's own time-out.
    const StopListening listening(stop, [source = _source.get()] { source->cancel(); });
    try {
        QCoro::Task<> opening = offThisThread([staging, path] { staging->open(path); });
        co_await std::move(opening);
        downloaded.cursor = QStringLiteral("0");
        // A cursor asked twice is a server going round in circles: its log has no end.
        std::unordered_set<QString> asked;
        qint64 received = 0;
        bool hasMore = true;
        while (hasMore) {
            throwIfStopped(stop);
            asked.insert(downloaded.cursor);
            RecoveryPage page;
            try {
                page = co_await _source->page(downloaded.cursor);
            } catch (...) {
                // The request the cancel ended fails as a broken transfer: it is the cancellation.
                throwIfStopped(stop);
                throw;
            }
            throwIfStopped(stop);
            if (page.hasMore && asked.count(page.cursor) > 0) {
                throw CloudRecoveryException(CloudRecoveryMessages::repeatedCursor());
            }
            if (writing) {
                QCoro::Task<> previous = std::move(*writing);
                writing.reset();
                co_await std::move(previous);
            }
            received += static_cast<qint64>(page.events.size());
            downloaded.events = received;
            auto events = std::make_shared<std::vector<Json>>(std::move(page.events));
            page.events.clear();
            // The page is freed where it was written: thousands of events freed here would hold the
            // interface thread.
            writing.emplace(offThisThread([staging, events] {
                staging->stage(*events);
                std::vector<Json>().swap(*events);
            }));
            ++downloaded.pages;
            report(onProgress, CloudRecoveryMessages::downloading(), downloaded.pages, received);
            downloaded.cursor = page.cursor;
            hasMore = page.hasMore;
            downloaded.last = std::move(page);
        }
        if (writing) {
            QCoro::Task<> last = std::move(*writing);
            writing.reset();
            co_await std::move(last);
        }
    } catch (...) {
        downloadFailure = std::current_exception();
    }
    // Nothing closes the file under a page still being written.
    if (writing) {
        QCoro::Task<> unfinished = std::move(*writing);
        writing.reset();
        try {
            co_await std::move(unfinished);
        } catch (...) {
            // The download already failed; that failure is the one to tell.
        }
    }
    QCoro::Task<> closing = offThisThread([staging] { staging->close(); });
    co_await std::move(closing);
    if (downloadFailure) {
        std::rethrow_exception(downloadFailure);
    }
    LiveHandOver handOver;
    if (live != nullptr) {
        readSettings(*live, handOver);
        readUnsent(*live, _identity, handOver);
        handOver.counters = liveCounters(live, handOver.skipped);
    }
    // One shared input, built before the wait: the worker reads it, this frame only keeps it alive.
    auto input = std::make_shared<const RebuildInput>(
        RebuildInput{path, _identity, _token, _tools, std::move(downloaded), std::move(handOver),
                     postedTo(QCoreApplication::instance(), onProgress), stop, _acceptedMissing});
    QFuture<RebuildOutcome> working = QtConcurrent::run(rebuildOnWorker, input);
    RebuildOutcome outcome = co_await working;
    if (const auto *failure = std::get_if<std::exception_ptr>(&outcome)) {
        std::rethrow_exception(*failure);
    }
    co_return std::get<CloudRecoveryReport>(std::move(outcome));
}

namespace {

// Copies the rebuilt file over the working database and checks it; `copied` tells whether the
// working database was changed when it fails.
void copyIntoWorking(SQLite::Database &working, const QString &rebuilt, std::atomic<bool> &copied)
{
    const ConnectionTurn turn(working);
    BackupFiles::copyWholeInto(working, rebuilt, QStringLiteral("No se pudo copiar lo recuperado a la base"));
    copied = true;
    try {
        working.exec("PRAGMA journal_mode = WAL;");
        BackupFiles::requireIntegrity(working);
    } catch (const std::exception &error) {
        throw CloudRecoveryException::afterChange(
            CloudRecoveryMessages::changedAfterCopy(QString::fromUtf8(error.what())));
    }
}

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
                                                  CloudRecoveryProgressCallback onProgress,
                                                  CloudRecoveryStop stop)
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
        CloudRecoveryReport result = co_await recovery.rebuildInto(temporary, onProgress, &working, stop);
        throwIfStopped(stop);
        report(onProgress, CloudRecoveryMessages::savingBackup(), 0, 0);
        co_await backups.createBeforeRestore();
        // The owner may cancel while the backup is written: the copy has not begun.
        throwIfStopped(stop);
        // The copy of a whole business's file, its check and the removal of the rebuilt file take
        // seconds: they run on a worker while this thread only waits. The register's writers are paused, so
        // nothing else uses the connection meanwhile.
        const auto replaced = std::make_shared<std::atomic<bool>>(false);
        QCoro::Task<> replacing = offThisThread([&working, temporary, replaced] {
            copyIntoWorking(working, temporary, *replaced);
            deleteWithCompanions(temporary);
        });
        try {
            co_await std::move(replacing);
        } catch (...) {
            copied = replaced->load();
            throw;
        }
        copied = true;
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
QCoro::Task<std::optional<CloudRecoveryReport>>
rebuildFile(QString path, CloudRecovery recovery, const Clock &clock,
            CloudRecoveryProgressCallback onProgress, bool onlyWhenSomethingCame, CloudRecoveryStop stop = {})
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
        result = co_await recovery.rebuildInto(temporary, onProgress, live.get(), stop);
    } catch (...) {
        deleteWithCompanions(temporary);
        live.reset();
        throw;
    }
    live.reset();
    if (stop && stop->isRequested()) {
        // Cancelled once the rebuild was done: its file never takes the database's name.
        deleteWithCompanions(temporary);
        throwIfStopped(stop);
    }
    if (onlyWhenSomethingCame && result.events == 0) {
        deleteWithCompanions(temporary);
        co_return std::nullopt;
    }
    // Renaming waits for the disk to hold the new names: not on the interface thread.
    const QString stamp = BackupFiles::stamp(clock.now().toDateTime().toLocalTime());
    QCoro::Task<> replacing =
        offThisThread([path, temporary, stamp] { BackupFiles::replaceSettingAside(path, temporary, stamp); });
    try {
        co_await std::move(replacing);
    } catch (...) {
        deleteWithCompanions(temporary);
        throw;
    }
    co_return result;
}

} // namespace

QCoro::Task<CloudRecoveryReport> recoverDatabaseFileFromCloud(QString path, CloudRecovery recovery,
                                                              const Clock &clock,
                                                              CloudRecoveryProgressCallback onProgress,
                                                              CloudRecoveryStop stop)
{
    QCoro::Task<std::optional<CloudRecoveryReport>> rebuilding = rebuildFile(
        std::move(path), std::move(recovery), clock, std::move(onProgress), false, std::move(stop));
    std::optional<CloudRecoveryReport> result = co_await std::move(rebuilding);
    co_return std::move(*result);
}

qint64 missingOperationsIn(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudRecoveryException &recovery) {
        return recovery.missingOperations();
    } catch (...) {
        return 0;
    }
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
