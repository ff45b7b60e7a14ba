/*
 * Chooses the text for a failed operation by the exception's runtime type, then, for SQLite
 * errors, by result code. `failureMessageOf` passes that code to `sqliteFailureMessage`, which
 * needs no exception and can be called alone; neither keeps state between calls.
 */
#include "data/database/failure_message.h"

#include "domain/base/user_error.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace {

Q_LOGGING_CATEGORY(failureMessageLog, "lumaro.database")

} // namespace

QString sqliteFailureMessage(int code)
{
    // The low byte of an extended code is its primary code, so one case serves a whole family: 778
    // (SQLITE_IOERR_WRITE) & 0xff gives 10, SQLITE_IOERR. Unmasked, it would fall to the default.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral(
            "No hay espacio en el disco: no se guardó. Libera espacio en el equipo e intenta "
            "de nuevo.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral(
            "La base de datos de la caja está ocupada: no se guardó. Intenta de nuevo en un "
            "momento.");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return QStringLiteral("No se puede escribir en el archivo de la caja: no se guardó. Revisa los "
                              "permisos de la carpeta de datos.");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("El archivo de la caja está dañado: no se guardó. Restaura un respaldo desde "
                              "Respaldos.");
    case SQLITE_IOERR:
        return QStringLiteral("El disco no respondió al guardar: no se guardó. Intenta de nuevo.");
    default:
        return QStringLiteral("No se pudo guardar en la base de datos de la caja. Intenta de nuevo.");
    }
}

QString failureMessageOf(const std::exception &error)
{
    // The pointer cast gives null on a mismatch, so control moves on to the next type. A
    // DatabaseError stops here: its detail is not logged by this function.
    if (const auto *user = dynamic_cast<const UserError *>(&error)) {
        return user->userMessage();
    }
    if (const auto *sqlite = dynamic_cast<const SQLite::Exception *>(&error)) {
        // An exception raised without a connection carries only the primary code.
        const int code =
            sqlite->getExtendedErrorCode() > 0 ? sqlite->getExtendedErrorCode() : sqlite->getErrorCode();
        qCWarning(failureMessageLog) << "SQLite failed:" << code << sqlite->what();
        return sqliteFailureMessage(code);
    }
    return QString::fromUtf8(error.what());
}
