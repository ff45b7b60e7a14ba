#pragma once

#include "domain/base/user_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QFile;

namespace SQLite {
class Database;
}

enum class BackupFailure { notABackup, needsPassword, wrongPassword, damaged, otherBusiness, openShift };

// Every refusal of a backup, a restore or a recovery; screens show the message as it is.
class BackupException final : public UserError
{
public:
    BackupException(BackupFailure failure, const QString &message);

    BackupFailure failure() const { return _failure; }
    // "BackupException(damaged): …", for the log.
    QString text() const;

    static QString keyOf(BackupFailure failure);

private:
    BackupFailure _failure;
};

namespace BackupMessages {
inline const QString notABackup = QStringLiteral("Ese archivo no es un respaldo de Lumaro.");
inline const QString needsPassword =
    QStringLiteral("Este respaldo se hizo en otro equipo. Escribe la contraseña con la que se guardó.");
inline const QString wrongPassword = QStringLiteral("La contraseña no es correcta.");
inline const QString altered = QStringLiteral("El respaldo está dañado o fue alterado.");
inline const QString deviceOnly =
    QStringLiteral("Este respaldo sólo se puede abrir en el equipo donde se hizo.");
inline const QString notRestorable = QStringLiteral("El respaldo está dañado y no se puede restaurar.");
inline const QString integrityPrefix = QStringLiteral("La base no pasó la revisión de integridad: ");
// Functions, not objects: the core is linked into two images that would each destroy an object.
inline QString otherBusiness()
{
    return QStringLiteral(
        "Ese respaldo es de otro negocio. Restaurarlo mezclaría sus ventas con las de éste.");
}
inline QString openShiftBeforeRestore()
{
    return QStringLiteral("Hay un turno abierto. Ciérralo (corte de caja) antes de restaurar.");
}
} // namespace BackupMessages

// The receipt prefixes and their last numbers, in the order the table gives them.
using ReceiptCounters = std::vector<std::pair<QString, qint64>>;

// The small file and SQL helpers every backup operation shares.
namespace BackupFiles {

// Local time as yyyyMMdd-HHmmss: it names backup files and set-aside databases.
QString stamp(const QDateTime &localTime);
// A new temporary file name in `folder` (not created): time in microseconds and a random part,
// so two taken in the same microsecond still differ.
QString tempIn(const QString &folder, const QString &label, qint64 nowMicros);
// One platform separator between folder and name, none added when the folder ends with one.
QString join(const QString &folder, const QString &name);
void deleteQuietly(const QString &path);
// The file and SQLite's companions of it ("-wal", "-shm", "-journal"), each quietly.
void deleteWithCompanions(const QString &path);
// Creates `path` empty and readable by its owner only from the start: the temporary copies of the
// database hold customers' names and phones in plain. Throws UserError, also when it exists.
void createOwnerOnly(const QString &path);

// The labels of the temporary copies the backups folder holds while a backup ("respaldo"), a
// restore ("restaurar"), an export ("exportar") or a rebuild ("nube") works.
inline const QStringList temporaryLabels = {QStringLiteral("respaldo"), QStringLiteral("restaurar"),
                                            QStringLiteral("exportar"), QStringLiteral("nube")};
// Deletes, with their companions, the temporary copies of those labels in `folder` that are not in
// `inUse`: what a backup, restore, export or rebuild killed half way left behind.
void removeLeftovers(const QString &folder, const QStringList &labels = temporaryLabels,
                     const QSet<QString> &inUse = {});
// Deletes the rebuilt files a killed rebuild left beside the database ("<name>.nube-<time>") with
// their companions.
void removeRebuildLeftovers(const QString &databasePath);
// What a killed run of the program left behind, swept at start while no backup is under way: the
// temporary copies in the backups folder, the half-written backups there ("<name>.lbk.part") and the
// rebuilt files beside the database.
void removeStartLeftovers(const QString &backupsFolder, const QString &databasePath);
// True when the database holds nothing at all: no file or an empty one, and no write-ahead log that
// could still bring its content back. Such a database is gone, not damaged.
bool isMissingDatabase(const QString &databasePath);

// The temporary copies this program works on in one backups folder, shared by everything that
// works there: a sweep for leftovers before a new backup, restore or export skips them.
class Temporaries final
{
public:
    explicit Temporaries(QString folder);

    // A new temporary path of `label`, made empty and owner-only, after a sweep of the backups',
    // restores' and exports' leftovers that no work of this program holds. A rebuild's copies are
    // swept at start-up only: the rebuild makes its file itself, unregistered.
    QString claim(const QString &label, qint64 nowMicros) const;
    // Deletes the copy with its companions; it is no longer in use.
    void release(const QString &path) const;

private:
    QString _folder;
    std::shared_ptr<QSet<QString>> _inUse;
};
QString sqlString(const QString &text);
bool hasTable(SQLite::Database &connection, const char *table);
// Throws BackupException(damaged) quoting the first problem the check reports.
void requireIntegrity(SQLite::Database &connection);
// The same check a table at a time, each with its indexes (first the schema and the free pages), so
// that a long one tells how far it got and can stop between two tables: `afterEach` runs after each
// and may throw. Only pages that belong to nothing, lost space rather than lost data, are not looked
// for: the whole-file pass alone finds them.
void requireIntegrityByTable(SQLite::Database &connection,
                             const std::function<void(int checked, int tables)> &afterEach);
ReceiptCounters receiptCounters(SQLite::Database &connection);
// The next receipt number after the first counter, or "primero" without one.
QString lastFolio(const ReceiptCounters &counters);
// Flushes the file and its data to the disk; false when the system refused.
bool syncToDisk(QFile &file);
// Moves `from` over `to` in one step and makes the new name itself durable; throws UserError.
void renameDurably(const QString &from, const QString &to);
// How a file takes its new name; `renameDurably` outside tests.
using FileMove = std::function<void(const QString &from, const QString &to)>;

// Sets the database at `databasePath` and its "-wal" and "-shm" companions aside under
// ".danada-<stamp>" and moves `replacement` into its place; when any step fails, the files already
// moved get their names back and the error reaches the caller.
void replaceSettingAside(const QString &databasePath, const QString &replacement, const QString &stamp,
                         const FileMove &move = renameDurably);
// SQLite's online backup in one step: the whole database at `sourcePath` into the connection's main
// database. Throws UserError starting with `failure`.
void copyWholeInto(SQLite::Database &target, const QString &sourcePath, const QString &failure);

} // namespace BackupFiles
