/*
 * Makes, lists, prunes and exports encrypted backups of the register's database. A backup first
 * copies the pages in short turns on the event loop and describes them, then a worker seals the
 * copy into a reserved ".part" file, renames it, prunes the folder and reads the result back. Work
 * that outlives a suspension holds shared state instead of the service: one object says whether
 * the connection may still be used, another counts the work under way and carries the order to
 * abandon it. Listing and pruning rest on the headers alone, sorted newest first.
 */
#include "data/backup/backup_service.h"

#include "data/backup/backup_cipher.h"
#include "data/backup/backup_files.h"
#include "data/backup/backups_under_way.h"
#include "data/backup/file_workers.h"
#include "domain/base/clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>

namespace {

const QString backupSuffix = QStringLiteral(".lbk");
const QString partSuffix = QStringLiteral(".part");

// Table and condition become part of the SQL text, since a table name cannot be bound, so they
// must be fixed text from the code. A missing table counts as 0 rows, where preparing the query
// would fail.
qint64 countBackupRows(SQLite::Database &connection, const char *table, const char *condition = "")
{
    if (!BackupFiles::hasTable(connection, table)) {
        return 0;
    }
    SQLite::Statement count(connection, std::string("SELECT COUNT(*) AS n FROM ") + table + " " + condition);
    return count.executeStep() ? count.getColumn(0).getInt64() : 0;
}

// A null column stays a JSON null, not an empty text, so readInfo gives it back as no value.
Json columnTextOrNull(const SQLite::Column &column)
{
    return column.isNull() ? Json(nullptr) : Json(column.getString());
}

UserError closedError()
{
    return UserError(QStringLiteral("El respaldo no se hizo: la base de datos de la caja se cerró."));
}

UserError abandonedError()
{
    return UserError(QStringLiteral("El respaldo se detuvo: los datos de esta caja se están borrando."));
}

// Copies the database into the empty file `temporary`, a step per turn of the event loop, and
// describes what it copied in the turn of the last step: no write lands between the copy and its
// description. A connection about to close, or a backup abandoned, stops it at its next step.
QCoro::Task<Json> copyInTurns(SQLite::Database *connection, std::shared_ptr<ConnectionCopies> copies,
                              std::shared_ptr<BackupsUnderWay> underWay, QString temporary, Timestamp now,
                              BackupReason reason)
{
    // Checked before the copy is built, because building it already uses the connection.
    if (copies->isClosed()) {
        throw closedError();
    }
    const auto copy = std::make_shared<PageCopy>(*connection, temporary);
    copies->track(copy);
    for (;;) {
        // Repeated on each turn, before the connection is touched: it may have been closed while
        // this coroutine was suspended.
        if (copies->isClosed() || copy->isEnded()) {
            throw closedError();
        }
        if (underWay->isAbandoned()) {
            copy->end();
            throw abandonedError();
        }
        // True once the last page is copied. Nothing may suspend between this step and describe,
        // or a sale recorded in between would be counted in the description but absent from the
        // copy.
        if (copy->step(BackupService::copyPagesPerTurn)) {
            Json meta = BackupService::describe(*connection, now, reason);
            copy->end();
            co_return meta;
        }
        // A timer's wait, not a zero one: whoever waits for the next event sees the copy half way.
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(1);
        co_await turn;
    }
}

// Counts one backup as under way for as long as it lives.
class UnderWayMark final
{
public:
    // The count goes up here and down in the destructor, so an exception leaving a backup also
    // lowers it; otherwise settled would wait forever.
    explicit UnderWayMark(std::shared_ptr<BackupsUnderWay> underWay)
        : _underWay(std::move(underWay))
    {
        _underWay->begin();
    }
    ~UnderWayMark() { _underWay->end(); }

    // A copy of the mark would lower the count a second time for a single begin.
    UnderWayMark(const UnderWayMark &) = delete;
    UnderWayMark &operator=(const UnderWayMark &) = delete;

private:
    std::shared_ptr<BackupsUnderWay> _underWay;
};

// On a worker, once the new backup has its name: the listing that pruning needs reads every header.
std::optional<BackupInfo> pruneAndReadBack(const QString &folder, const QByteArray &deviceKey, int keep,
                                           const QString &target)
{
    // The listing already contains the new backup, so a keep of 7 leaves at most seven manual
    // ones, counting the one just written.
    BackupService::pruneAmong(BackupService::listFolder(folder, deviceKey), keep);
    return BackupService::readInfo(target, deviceKey);
}

// Reserves the first free name of the backup: the empty ".part" file made here keeps a second
// backup of the same second from choosing it too.
QString reserveBackupTarget(const QString &folder, const QString &base)
{
    for (int number = 1;; ++number) {
        // The first try has no number and the next ones count from 2: "base.lbk", then
        // "base-2.lbk".
        const QString name = number == 1 ? base + backupSuffix
                                         : QStringLiteral("%1-%2%3").arg(base).arg(number).arg(backupSuffix);
        QString target = BackupFiles::join(folder, name);
        if (QFileInfo::exists(target)) {
            continue;
        }
        QFile part(target + partSuffix);
        // NewOnly makes creating the file the reservation itself: of two backups trying the same
        // name, only one succeeds.
        if (part.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
            part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            return target;
        }
        // A ".part" that exists belongs to another reservation, so the next number is tried. If
        // there is none, the folder refused the file, and without this throw the loop would never
        // end.
        if (!part.exists()) {
            throw UserError(
                QStringLiteral("No se pudo escribir el respaldo en %1: %2").arg(folder, part.errorString()));
        }
    }
}

// The online backup copies the database's first page as it is, which marks a database in WAL mode:
// the copy is put back in the rollback journal mode a backup's database has, so it opens alone,
// read-only too.
void settleJournalMode(const QString &copy)
{
    // The connection closes when the function returns, before the sealing opens the same file to
    // read it.
    SQLite::Database database(copy.toStdString(), SQLite::OPEN_READWRITE);
    database.exec("PRAGMA journal_mode = DELETE");
}

// Runs on a worker: the copy's bytes never pass through the interface thread, nor do the flushes of
// the new name and the deletion of the plain copy, which take a loaded disk tens of milliseconds.
std::exception_ptr sealBackupFile(const QString &source, const QString &target, const QByteArray &deviceKey,
                                  const Json &meta, const QString &password,
                                  const std::shared_ptr<BackupsUnderWay> &underWay)
{
    // Failures are returned as a value for create to rethrow, so they reach its own clean-up with
    // their original type.
    const QString part = target + partSuffix;
    try {
        if (underWay->isAbandoned()) {
            throw abandonedError();
        }
        // Must come before the file is read, since it changes bytes of the copy that is about to
        // be sealed.
        settleJournalMode(source);
        QFile in(source);
        QFile out(part);
        if (!in.open(QIODevice::ReadOnly)) {
            throw UserError(QStringLiteral("No se pudo leer la copia de la base: %1").arg(in.errorString()));
        }
        // Truncating reuses the reserved file, so its owner-only permissions stay.
        if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
            throw UserError(QStringLiteral("No se pudo escribir el respaldo: %1").arg(out.errorString()));
        }
        BackupCipher::sealTo(in, out, deviceKey, meta, password);
        // Sealing a large database takes time, so the order to abandon is looked at again before
        // the flush is paid for.
        if (underWay->isAbandoned()) {
            throw abandonedError();
        }
        // The content reaches the disk before the rename; in the other order a power cut could
        // leave a finished name on an incomplete backup.
        if (!BackupFiles::syncToDisk(out)) {
            throw UserError(QStringLiteral("No se pudo escribir el respaldo: %1").arg(out.errorString()));
        }
        out.close();
        in.close();
        // The rename goes in as a callback, so the call that tests for abandonment is also the one
        // that publishes. False means the file did not get its name.
        if (!underWay->publishUnlessAbandoned([&] { BackupFiles::renameDurably(part, target); })) {
            throw abandonedError();
        }
        BackupFiles::deleteWithCompanions(source);
        return nullptr;
    } catch (...) {
        // An abandoned backup removes its partial file here on the worker, without waiting for
        // create to resume; after other failures create deletes it.
        if (underWay->isAbandoned()) {
            BackupFiles::deleteQuietly(part);
        }
        return std::current_exception();
    }
}

std::exception_ptr copyBackupFile(const QString &source, const QString &target,
                                  const std::shared_ptr<BackupsUnderWay> &underWay)
{
    // The backup is copied as it stands, still encrypted, so no key is needed. It grows under a
    // ".part" name in the destination, and a file already there under the final name is replaced
    // only by the rename.
    const QString part = target + partSuffix;
    try {
        if (underWay->isAbandoned()) {
            throw abandonedError();
        }
        QFile in(source);
        QFile out(part);
        if (!in.open(QIODevice::ReadOnly)) {
            throw UserError(QStringLiteral("No se pudo leer el respaldo: %1").arg(in.errorString()));
        }
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw UserError(QStringLiteral("No se pudo copiar el respaldo a %1: %2")
                                .arg(QFileInfo(target).absolutePath(), out.errorString()));
        }
        // Pieces of 1 MiB (2^20 bytes) bound the memory and let an abandoned copy stop between two
        // of them: a file of 2.5 MiB takes three pieces.
        for (QByteArray chunk = in.read(1 << 20); !chunk.isEmpty(); chunk = in.read(1 << 20)) {
            if (underWay->isAbandoned()) {
                throw abandonedError();
            }
            if (out.write(chunk) != chunk.size()) {
                throw UserError(QStringLiteral("No se pudo copiar el respaldo: %1").arg(out.errorString()));
            }
        }
        if (!BackupFiles::syncToDisk(out)) {
            throw UserError(QStringLiteral("No se pudo copiar el respaldo: %1").arg(out.errorString()));
        }
        out.close();
        if (!underWay->publishUnlessAbandoned([&] { BackupFiles::renameDurably(part, target); })) {
            throw abandonedError();
        }
        return nullptr;
    } catch (...) {
        if (underWay->isAbandoned()) {
            BackupFiles::deleteQuietly(part);
        }
        return std::current_exception();
    }
}

std::optional<QString> metaOptionalText(const Json &meta, const char *key, bool &valid)
{
    // An absent or null entry is allowed and gives no value. Another type clears `valid`, which is
    // never set back to true, so one flag can gather the result of several calls.
    const auto found = meta.find(key);
    if (found == meta.end() || found->is_null()) {
        return std::nullopt;
    }
    valid = valid && found->is_string();
    return found->is_string() ? std::optional<QString>(QString::fromStdString(found->get<std::string>()))
                              : std::nullopt;
}

// Absence and null pass, so a header without one of the counters is still listed.
bool metaNumberOrNull(const Json &meta, const char *key)
{
    const auto found = meta.find(key);
    return found == meta.end() || found->is_null() || found->is_number();
}

} // namespace

// The temporaries take the folder from the member, because the parameter has been moved from by
// then. Copies of the service share the copies, the count of work and the set of files in use.
BackupService::BackupService(SQLite::Database &connection, QString folder, QByteArray deviceKey,
                             const Clock &clock, int keep)
    : _connection(connection)
    , _folder(std::move(folder))
    , _deviceKey(std::move(deviceKey))
    , _clock(clock)
    , _keep(keep)
    , _temporaries(_folder)
    , _underWay(std::make_shared<BackupsUnderWay>())
    , _copies(std::make_shared<ConnectionCopies>())
{
}

QCoro::Task<BackupInfo> BackupService::create(BackupReason reason, QString password)
{
    // Comes before the folder is made, so an abandoned service does not bring back a folder that
    // is being erased.
    if (_underWay->isAbandoned()) {
        throw abandonedError();
    }
    if (!QDir().mkpath(_folder)) {
        throw UserError(QStringLiteral("No se pudo crear la carpeta de respaldos %1.").arg(_folder));
    }
    // Until the plain copy is gone and the new file has its name.
    const UnderWayMark underWayMark(_underWay);
    // One reading of the clock serves the temporary name, the header's creation time and the final
    // name, so they agree however long the copy takes.
    const Timestamp now = _clock.now();
    const QString folder = _folder;
    const QByteArray deviceKey = _deviceKey;
    SQLite::Database *connection = &_connection;
    const std::shared_ptr<ConnectionCopies> copies = _copies;
    const std::shared_ptr<BackupsUnderWay> underWay = _underWay;
    const int keep = _keep;
    const BackupFiles::Temporaries temporaries = _temporaries;
    // Owner-only before a byte is copied into it; the online backup fills an empty file.
    const QString temporary = temporaries.claim(QStringLiteral("respaldo"), now.micros());
    QString target;
    try {
        // From here on this service may be gone: only copies are used.
        QCoro::Task<Json> copying = copyInTurns(connection, copies, underWay, temporary, now, reason);
        const Json meta = co_await std::move(copying);
        const QString base =
            QStringLiteral("lumaro-%1-%2")
                .arg(BackupFiles::stamp(now.toDateTime().toLocalTime()), BackupReasons::toKey(reason));
        // Reserved only after the copy succeeded, so a backup that fails earlier leaves no name
        // taken.
        target = reserveBackupTarget(folder, base);
        const std::exception_ptr failure = co_await QtConcurrent::run(
            &fileWorkers(), sealBackupFile, temporary, target, deviceKey, meta, password, underWay);
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (...) {
        temporaries.release(temporary);
        // Empty when the failure came before a name was reserved; there is then no partial file to
        // delete.
        if (!target.isEmpty()) {
            BackupFiles::deleteQuietly(target + partSuffix);
        }
        throw;
    }
    // The worker has already deleted the plain copy; this mainly takes its path out of the set of
    // files in use.
    temporaries.release(temporary);
    const std::optional<BackupInfo> info =
        co_await QtConcurrent::run(&fileWorkers(), pruneAndReadBack, folder, deviceKey, keep, target);
    // The answer comes from the written file's header, not from memory, so it matches what a later
    // listing will show. If it cannot be read the caller gets an error, though the file keeps its
    // name.
    if (!info) {
        throw UserError(QStringLiteral("El respaldo recién escrito no se pudo leer: %1").arg(target));
    }
    co_return *info;
}

QCoro::Task<BackupInfo> BackupService::createBeforeRestore()
{
    // A copy: this service may be gone once the others ended.
    BackupService self = *this;
    // Waits for the others first. The copied service shares their count, so it sees the same work
    // as the original.
    QCoro::Task<> settling = settled();
    co_await std::move(settling);
    QCoro::Task<BackupInfo> creating = self.create(BackupReason::beforeRestore);
    co_return co_await std::move(creating);
}

QCoro::Task<> BackupService::settled() const
{
    // Not bounded: the database must not be replaced under a copy, however long the disk takes.
    const std::shared_ptr<BackupsUnderWay> underWay = _underWay;
    // Checked again after each signal, since another backup may have started before this coroutine
    // resumed. Exports made by copyTo are counted too.
    while (underWay->count() > 0) {
        co_await qCoro(underWay.get(), &BackupsUnderWay::settled);
    }
}

void BackupService::stopUsingConnection()
{
    // To be called before the connection is closed. A backup still copying fails at its next turn;
    // one already sealing goes on, because it reads only its own copy.
    _copies->close();
}

void BackupService::abandon()
{
    // Reaches further than closing the connection: page copying, sealing, publishing and exports
    // all look at this state, and a later create is refused at once.
    _underWay->abandon();
}

Json BackupService::describe(SQLite::Database &connection, Timestamp createdAt, BackupReason reason)
{
    Json organization = nullptr;
    Json registerId = nullptr;
    // Set when the credentials row exists, even if its columns are null, so the events are
    // consulted only when there is no such row.
    bool identified = false;
    if (BackupFiles::hasTable(connection, "credentials")) {
        SQLite::Statement row(connection,
                              "SELECT organization_id, register_id FROM credentials WHERE id = 1");
        if (row.executeStep()) {
            organization = columnTextOrNull(row.getColumn(0));
            registerId = columnTextOrNull(row.getColumn(1));
            identified = true;
        }
    }
    // Before credentials exist, or without them, an event recorded by the register itself can
    // still tell whose database this is.
    if (!identified && BackupFiles::hasTable(connection, "events")) {
        SQLite::Statement row(
            connection, "SELECT organization_id, register_id FROM events WHERE source = 'register' LIMIT 1");
        if (row.executeStep()) {
            organization = columnTextOrNull(row.getColumn(0));
            registerId = columnTextOrNull(row.getColumn(1));
        }
    }
    // Stays 0 when the table or its row is missing, so an almost empty database can be described
    // too.
    qint64 sequence = 0;
    if (BackupFiles::hasTable(connection, "sequence_counter")) {
        SQLite::Statement row(connection, "SELECT value FROM sequence_counter WHERE id = 1");
        if (row.executeStep()) {
            sequence = row.getColumn(0).getInt64();
        }
    }
    Json counters = Json::object();
    for (const auto &[prefix, number] : BackupFiles::receiptCounters(connection)) {
        counters[prefix.toStdString()] = number;
    }
    // Sales are a part of the events: 120 events with 45 of type "sale.recorded" give events 120
    // and sales 45. readInfo checks these fields again, so a change of name or type must be made
    // in both places.
    return Json{{"format", 1},
                {"createdAt", createdAt.toIso().toStdString()},
                {"reason", BackupReasons::toKey(reason).toStdString()},
                {"organizationId", organization},
                {"registerId", registerId},
                {"sequence", sequence},
                {"receiptCounters", counters},
                {"events", countBackupRows(connection, "events")},
                {"sales", countBackupRows(connection, "events", "WHERE type = 'sale.recorded'")},
                {"products", countBackupRows(connection, "products")},
                {"customers", countBackupRows(connection, "customers")}};
}

std::vector<BackupInfo> BackupService::list() const
{
    return listFolder(_folder, _deviceKey, _wait);
}

QCoro::Task<std::vector<BackupInfo>> BackupService::listOffThread() const
{
    // The folder, key and wait are passed by value, so the listing does not depend on this service
    // staying alive.
    return listFolderOffThread(_folder, _deviceKey, _wait);
}

QCoro::Task<std::vector<BackupInfo>> BackupService::listFolderOffThread(QString folder, QByteArray deviceKey,
                                                                        BackupCipher::RetryWait wait)
{
    std::vector<BackupInfo> backups =
        co_await QtConcurrent::run(&fileWorkers(), listFolder, folder, deviceKey, wait);
    co_return backups;
}

std::vector<BackupInfo> BackupService::listFolder(const QString &folder, const QByteArray &deviceKey,
                                                  const BackupCipher::RetryWait &wait)
{
    std::vector<BackupInfo> backups;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        // A reserved or half-written backup ends in ".lbk.part" and so is not listed.
        if (!entry.fileName().endsWith(backupSuffix, Qt::CaseSensitive)) {
            continue;
        }
        // A file without a readable header is left out, and since pruning works from this list, it
        // is not deleted either.
        if (std::optional<BackupInfo> info =
                readInfo(BackupFiles::join(folder, entry.fileName()), deviceKey, wait)) {
            backups.push_back(std::move(*info));
        }
    }
    // Newest first by the time in the header, not the file's own, which copying may change.
    // pruneAmong and latest depend on this order.
    std::stable_sort(backups.begin(), backups.end(), [](const BackupInfo &left, const BackupInfo &right) {
        return left.createdAt.micros() > right.createdAt.micros();
    });
    return backups;
}

std::optional<BackupInfo> BackupService::latest() const
{
    // The first match is the newest scheduled one: a manual backup made after a closing one does
    // not hide it.
    for (BackupInfo &backup : list()) {
        if (backup.reason == BackupReason::automatic || backup.reason == BackupReason::closing) {
            return std::move(backup);
        }
    }
    return std::nullopt;
}

void BackupService::prune()
{
    pruneAmong(list(), _keep);
}

void BackupService::pruneOf(const std::optional<QString> &registerId)
{
    std::vector<BackupInfo> mine = list();
    // Two absent register ids are equal, so passing none selects the backups whose header names no
    // register.
    std::erase_if(mine, [&](const BackupInfo &backup) { return backup.registerId != registerId; });
    pruneAmong(mine, _keep);
}

void BackupService::pruneAmong(const std::vector<BackupInfo> &backups, int keepCount)
{
    // At least one backup of each group survives, even with a keep of 0 or less.
    const int keep = std::max(1, keepCount);
    int scheduled = 0;
    int manual = 0;
    int beforeRestore = 0;
    for (const BackupInfo &backup : backups) {
        // Automatic and closing backups share one count. With a keep of 2 and, newest first,
        // manual, automatic, closing, automatic, the last is the third scheduled one and is
        // deleted, while the manual one has a count of its own.
        int &seen = backup.reason == BackupReason::manual          ? manual
                    : backup.reason == BackupReason::beforeRestore ? beforeRestore
                                                                   : scheduled;
        // Copies made before a restore have their own limit, so the configured keep does not
        // change how many remain.
        const int limit = backup.reason == BackupReason::beforeRestore ? beforeRestoreKeep : keep;
        if (++seen > limit) {
            BackupFiles::deleteQuietly(backup.file);
        }
    }
}

QCoro::Task<QString> BackupService::copyTo(BackupInfo backup, QString folder) const
{
    // Counted as under way, so settled also waits for exports.
    const UnderWayMark underWayMark(_underWay);
    const std::shared_ptr<BackupsUnderWay> underWay = _underWay;
    const QString target = BackupFiles::join(folder, QFileInfo(backup.file).fileName());
    const std::exception_ptr failure =
        co_await QtConcurrent::run(&fileWorkers(), copyBackupFile, backup.file, target, underWay);
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return target;
}

std::optional<BackupInfo> BackupService::readInfo(const QString &file, const QByteArray &deviceKey,
                                                  const BackupCipher::RetryWait &wait)
{
    try {
        // Only the header is read and nothing is decrypted, so a backup from another computer can
        // be listed without its key.
        const std::optional<Json> header = BackupCipher::readHeaderRetrying(file, wait);
        if (!header || !header->contains("meta") || !header->at("meta").is_string()) {
            return std::nullopt;
        }
        // The meta is a string holding JSON, not a nested object, so it has to be parsed a second
        // time.
        const Json meta = parseJson(header->at("meta").get<std::string>());
        const auto created = meta.find("createdAt");
        if (!meta.is_object() || created == meta.end() || !created->is_string()) {
            return std::nullopt;
        }
        BackupInfo info;
        info.file = file;
        info.createdAt = Timestamp::parseIso(QString::fromStdString(created->get<std::string>()));
        // A missing reason becomes manual through fromKey; one that is not a string throws and the
        // file is left out.
        info.reason = BackupReasons::fromKey(QString::fromStdString(meta.value("reason", std::string())));
        info.sizeBytes = QFileInfo(file).size();
        bool valid = true;
        info.organizationId = metaOptionalText(meta, "organizationId", valid);
        info.registerId = metaOptionalText(meta, "registerId", valid);
        // These are checked although only the sales are kept: a wrong type in any of them rejects
        // the header as a whole.
        for (const char *key : {"sequence", "events", "sales", "products", "customers"}) {
            valid = valid && metaNumberOrNull(meta, key);
        }
        const auto counters = meta.find("receiptCounters");
        if (counters != meta.end() && !counters->is_null()) {
            valid = valid && counters->is_object()
                    && std::all_of(counters->begin(), counters->end(),
                                   [](const Json &n) { return n.is_number(); });
        }
        if (!valid) {
            return std::nullopt;
        }
        const auto sales = meta.find("sales");
        // Read as a double so that 45 and 45.0 both give 45; absent or null gives 0.
        info.sales =
            sales != meta.end() && sales->is_number() ? static_cast<qint64>(sales->get<double>()) : 0;
        const std::string here = BackupCipher::keyId(deviceKey).toStdString();
        if (header->contains("keys") && header->at("keys").is_array()) {
            for (const Json &entry : header->at("keys")) {
                // An entry that is not an object gets an empty type and matches neither kind of
                // key.
                const std::string type =
                    entry.is_object() ? entry.value("type", std::string()) : std::string();
                info.hasPassword = info.hasPassword || type == "password";
                // Compares key identifiers only, so true means the header names this computer's
                // key, not that an unwrapping was tried.
                info.openableHere =
                    info.openableHere || (type == "device" && entry.value("keyId", std::string()) == here);
            }
        }
        return info;
    } catch (const std::exception &) {
        // One unreadable file must not stop the listing of the others, so exceptions raised while
        // reading it become no result.
        return std::nullopt;
    }
}
