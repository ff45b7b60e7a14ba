#pragma once

#include "domain/base/user_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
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
QString sqlString(const QString &text);
bool hasTable(SQLite::Database &connection, const char *table);
// Throws BackupException(damaged) quoting the first problem the check reports.
void requireIntegrity(SQLite::Database &connection);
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
