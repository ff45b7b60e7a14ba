/*
 * Gives the backup code its file names, owner-only temporary copies, durable renames, integrity
 * checks and SQLite page copy. Temporary names follow one pattern, a dot, a label, the time, a
 * random number and ".tmp", and the sweeps recognise leftovers by that same pattern. Temporaries
 * joins the two sides: it sweeps, creates a copy and records it in a set that its own copies
 * share, so later sweeps spare work in progress. Replacing a database relies on moves that can be
 * undone until the replacement is in place.
 */
#include "data/backup/backup_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

BackupException::BackupException(BackupFailure failure, const QString &message)
    : UserError(message)
    , _failure(failure)
{
}

QString BackupException::keyOf(BackupFailure failure)
{
    switch (failure) {
    case BackupFailure::notABackup:
        return QStringLiteral("notABackup");
    case BackupFailure::needsPassword:
        return QStringLiteral("needsPassword");
    case BackupFailure::wrongPassword:
        return QStringLiteral("wrongPassword");
    case BackupFailure::damaged:
        return QStringLiteral("damaged");
    case BackupFailure::otherBusiness:
        return QStringLiteral("otherBusiness");
    case BackupFailure::openShift:
        return QStringLiteral("openShift");
    }
    // Reached only by a value outside the enumeration; each named failure returns above.
    return {};
}

QString BackupException::text() const
{
    return QStringLiteral("BackupException(%1): %2").arg(keyOf(_failure), userMessage());
}

namespace BackupFiles {

QString stamp(const QDateTime &localTime)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    // Month, day and time parts are padded to two digits, so month 3 gives "03" and, for
    // four-digit years, names sort as text in time order.
    return QStringLiteral("%1%2%3-%4%5%6")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

QString tempIn(const QString &folder, const QString &label, qint64 nowMicros)
{
    // A number from 0 to 2^30 - 1 from the system's generator. The leading dot in the name hides
    // the file on Unix, which is why the sweeps ask for hidden entries.
    const quint32 random = QRandomGenerator::system()->bounded(1U << 30U);
    return join(folder, QStringLiteral(".%1-%2-%3.tmp").arg(label).arg(nowMicros).arg(random));
}

QString join(const QString &folder, const QString &name)
{
    const QChar separator = QDir::separator();
    // Qt paths may use "/" whatever the platform's separator is, so either ending counts as
    // already separated.
    if (folder.endsWith(separator) || folder.endsWith(QLatin1Char('/'))) {
        return folder + name;
    }
    return folder + separator + name;
}

void deleteQuietly(const QString &path)
{
    // The result is dropped on purpose: a file that is already gone is as good as one deleted, and
    // callers use this while handling another error.
    QFile::remove(path);
}

void deleteWithCompanions(const QString &path)
{
    deleteQuietly(path);
    for (const char *companion : {"-wal", "-shm", "-journal"}) {
        deleteQuietly(path + QLatin1String(companion));
    }
}

void createOwnerOnly(const QString &path)
{
    QFile file(path);
    // NewOnly makes an existing file an error instead of reusing it, and the permissions are given
    // at creation, so there is no moment when others could open it. The file closes when the
    // function returns.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw UserError(
            QStringLiteral("No se pudo crear el archivo temporal %1: %2").arg(path, file.errorString()));
    }
}

namespace {

// The copy a name belongs to: the name without SQLite's companion suffix.
QString copyOfCompanion(const QString &name)
{
    // For example ".respaldo-5-9.tmp-wal" gives ".respaldo-5-9.tmp", so a companion is judged by
    // the copy it belongs to and is spared while that copy is in use.
    for (const char *companion : {"-wal", "-shm", "-journal"}) {
        if (name.endsWith(QLatin1String(companion))) {
            return name.left(name.size() - static_cast<qsizetype>(qstrlen(companion)));
        }
    }
    return name;
}

bool isTemporaryOf(const QString &copy, const QStringList &labels)
{
    if (!copy.endsWith(QStringLiteral(".tmp"))) {
        return false;
    }
    return std::any_of(labels.begin(), labels.end(), [&copy](const QString &label) {
        // The dash after the label is part of the match: the label "nube" does not catch a name
        // that starts with ".nubes-".
        return copy.startsWith(QLatin1Char('.') + label + QLatin1Char('-'));
    });
}

} // namespace

void removeLeftovers(const QString &folder, const QStringList &labels, const QSet<QString> &inUse)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString copy = copyOfCompanion(name);
        // The set is looked up with the path as QDir::filePath builds it, the same form in which
        // Temporaries stores it; a path joined another way could miss its entry and the file would
        // be deleted under its user.
        if (isTemporaryOf(copy, labels) && !inUse.contains(dir.filePath(copy))) {
            deleteQuietly(dir.filePath(name));
        }
    }
}

void removeRebuildLeftovers(const QString &databasePath)
{
    const QFileInfo database(databasePath);
    const QDir dir = database.absoluteDir();
    // Matching only the start of the name also catches the companions, whose suffixes come at the
    // end.
    const QString prefix = database.fileName() + QStringLiteral(".nube-");
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.startsWith(prefix)) {
            deleteQuietly(dir.filePath(name));
        }
    }
}

void removeStartLeftovers(const QString &backupsFolder, const QString &databasePath)
{
    removeLeftovers(backupsFolder);
    const QDir dir(backupsFolder);
    // These names have no leading dot or temporary label, so the sweep above does not see them.
    // Run during a backup, this would delete the file it is writing or has reserved.
    for (const QString &name : dir.entryList({QStringLiteral("*.lbk.part")}, QDir::Files | QDir::Hidden)) {
        deleteQuietly(dir.filePath(name));
    }
    removeRebuildLeftovers(databasePath);
}

bool isMissingDatabase(const QString &databasePath)
{
    // QFileInfo gives size 0 for a file that does not exist, so one comparison covers both the
    // absent and the empty case.
    return QFileInfo(databasePath).size() == 0
           && QFileInfo(databasePath + QStringLiteral("-wal")).size() == 0;
}

Temporaries::Temporaries(QString folder)
    : _folder(std::move(folder))
    , _inUse(std::make_shared<QSet<QString>>())
{
}

// The order is sweep, create, register. The method is const because it changes only the set behind
// the shared pointer, which copies of this object see too.
QString Temporaries::claim(const QString &label, qint64 nowMicros) const
{
    removeLeftovers(_folder,
                    {QStringLiteral("respaldo"), QStringLiteral("restaurar"), QStringLiteral("exportar")},
                    *_inUse);
    QString path = tempIn(_folder, label, nowMicros);
    createOwnerOnly(path);
    // Registered only after the file was created, so a failed creation leaves no entry behind.
    _inUse->insert(QDir(_folder).filePath(QFileInfo(path).fileName()));
    return path;
}

void Temporaries::release(const QString &path) const
{
    deleteWithCompanions(path);
    // Needs the path that claim returned; the entry is found again from its file name, in the form
    // claim stored.
    _inUse->remove(QDir(_folder).filePath(QFileInfo(path).fileName()));
}

QString sqlString(const QString &text)
{
    // Doubling each quote keeps it inside an SQL literal: d'or becomes 'd''or'.
    QString inner = text;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

bool hasTable(SQLite::Database &connection, const char *table)
{
    SQLite::Statement query(connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    query.bind(1, table);
    return query.executeStep();
}

void requireIntegrity(SQLite::Database &connection)
{
    SQLite::Statement check(connection, "PRAGMA integrity_check");
    // A healthy database gives the single row "ok". No row at all leaves the text empty, which
    // also counts as damaged.
    const QString first =
        check.executeStep() ? QString::fromStdString(check.getColumn(0).getString()) : QString();
    if (first != QStringLiteral("ok")) {
        throw BackupException(BackupFailure::damaged, BackupMessages::integrityPrefix + first);
    }
}

void requireIntegrityByTable(SQLite::Database &connection,
                             const std::function<void(int checked, int tables)> &afterEach)
{
    // The schema's own table comes first: its check also walks the free pages.
    std::vector<std::string> tables{"sqlite_schema"};
    // Tables with root page 0, such as virtual ones, have no pages of their own to check.
    SQLite::Statement names(connection,
                            "SELECT name FROM sqlite_schema WHERE type = 'table' AND rootpage > 0");
    while (names.executeStep()) {
        tables.push_back(names.getColumn(0).getString());
    }
    SQLite::Statement check(connection, "SELECT * FROM pragma_integrity_check(?)");
    const int count = static_cast<int>(tables.size());
    for (int checked = 0; checked < count;) {
        check.bind(1, tables[static_cast<std::size_t>(checked)]);
        const QString first =
            check.executeStep() ? QString::fromStdString(check.getColumn(0).getString()) : QString();
        // The statement must be reset before the next name can be bound; SQLite refuses a bind on
        // one that is still stepping.
        check.reset();
        if (first != QStringLiteral("ok")) {
            throw BackupException(BackupFailure::damaged, BackupMessages::integrityPrefix + first);
        }
        // The count includes the schema's entry, so a database with three tables reports 1 of 4 up
        // to 4 of 4. An exception thrown here ends the check.
        afterEach(++checked, count);
    }
}

ReceiptCounters receiptCounters(SQLite::Database &connection)
{
    ReceiptCounters counters;
    if (!hasTable(connection, "receipt_counter")) {
        return counters;
    }
    SQLite::Statement rows(connection, "SELECT prefix, sequence FROM receipt_counter");
    while (rows.executeStep()) {
        counters.emplace_back(QString::fromStdString(rows.getColumn(0).getString()),
                              rows.getColumn(1).getInt64());
    }
    return counters;
}

QString lastFolio(const ReceiptCounters &counters)
{
    if (counters.empty()) {
        return QStringLiteral("primero");
    }
    const auto &[prefix, number] = counters.front();
    // The stored number is the last one used: prefix "A" with 41 gives "A-000042". Numbers above
    // six digits are not cut.
    return QStringLiteral("%1-%2").arg(prefix).arg(number + 1, 6, 10, QLatin1Char('0'));
}

bool syncToDisk(QFile &file)
{
    // flush passes Qt's own buffer to the system and fsync the system's to the disk; without the
    // first, fsync would miss bytes still held in the process.
    return file.flush() && ::fsync(file.handle()) == 0;
}

void renameDurably(const QString &from, const QString &to)
{
    // rename replaces an existing target in one step but works only within one file system, so
    // temporaries are made beside their target.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        throw UserError(QStringLiteral("No se pudo guardar %1.").arg(QFileInfo(to).fileName()));
    }
    // The new name lives in the folder: without this a power cut may bring the old name back.
    const int folder = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), O_RDONLY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void replaceSettingAside(const QString &databasePath, const QString &replacement, const QString &stamp,
                         const FileMove &move)
{
    std::vector<std::pair<QString, QString>> moved;
    // Undoes the moves that succeeded. A pair is recorded only after its move returned, so the
    // file whose move failed is not touched.
    const auto giveNamesBack = [&moved] {
        for (const auto &[from, to] : moved) {
            QFile::rename(to, from);
        }
    };
    // The companions must leave with the database: an old write-ahead log beside the replacement
    // could be taken for its own. Absent ones are skipped.
    for (const QString &path :
         {databasePath, databasePath + QStringLiteral("-wal"), databasePath + QStringLiteral("-shm")}) {
        if (!QFileInfo::exists(path)) {
            continue;
        }
        const QString aside = path + QStringLiteral(".danada-") + stamp;
        try {
            move(path, aside);
        } catch (...) {
            giveNamesBack();
            throw;
        }
        moved.emplace_back(path, aside);
    }
    try {
        move(replacement, databasePath);
    } catch (...) {
        giveNamesBack();
        throw;
    }
}

void copyWholeInto(SQLite::Database &target, const QString &sourcePath, const QString &failure)
{
    SQLite::Database source(QFile::encodeName(sourcePath).toStdString(), SQLite::OPEN_READONLY);
    // SQLite records a failure to start the copy in the destination connection, hence the message
    // from the target below.
    sqlite3_backup *copy = sqlite3_backup_init(target.getHandle(), "main", source.getHandle(), "main");
    if (copy == nullptr) {
        throw UserError(
            QStringLiteral("%1: %2").arg(failure, QString::fromUtf8(sqlite3_errmsg(target.getHandle()))));
    }
    const int stepped = sqlite3_backup_step(copy, -1);
    const int finished = sqlite3_backup_finish(copy);
    // Both results are needed: a step stopped by a lock leaves finish reporting success. The
    // step's error is named first, as it is the earlier one.
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
        throw UserError(QStringLiteral("%1: %2").arg(
            failure, QString::fromUtf8(sqlite3_errstr(stepped != SQLITE_DONE ? stepped : finished))));
    }
}

} // namespace BackupFiles
