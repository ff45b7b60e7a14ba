/*
 * Turns a caught exception into text a person can read. The exception is rethrown to find its
 * type, and each handler fills the message, the detail or both. Database errors also pass through
 * the helpers that word the SQLite code and join it to the error's own text. The report then lays
 * out the stored fields and reads nothing else.
 */
#include "startup/startup_failure.h"

#include "data/database/database_error.h"
#include "domain/base/user_error.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace {

// SQLite's number and its own words for it, unless the error already said them: support searches
// for either, and the extended code tells a locked file from a corrupt one.
QString sqliteCodeText(int extendedCode, const QString &said)
{
    // The low byte of an extended code is its primary code: 266 gives 10, so both numbers are
    // printed.
    const int primary = extendedCode & 0xff;
    QString text = QStringLiteral("Código de SQLite: %1").arg(extendedCode);
    if (primary != extendedCode) {
        text += QStringLiteral(" (primario %1)").arg(primary);
    }
    const QString words = QString::fromUtf8(sqlite3_errstr(extendedCode));
    return said.contains(words) ? text : text + QStringLiteral(" — ") + words;
}

// The line break goes in only when both parts have text, so an empty part leaves no blank line.
QString joined(const QString &first, const QString &second)
{
    if (first.isEmpty()) {
        return second;
    }
    return second.isEmpty() ? first : first + QLatin1Char('\n') + second;
}

} // namespace

QString StartupFailure::report() const
{
    QString text = QStringLiteral("Etapa: ") + stage + QStringLiteral("\n\n") + message;
    if (!detail.isEmpty()) {
        text += QStringLiteral("\n\n") + detail;
    }
    return text;
}

StartupFailure describeStartupFailure(const QString &stage, const std::exception_ptr &error)
{
    StartupFailure failure{stage, QStringLiteral("Error desconocido."), QString()};
    try {
        // The error must not be null. The first matching handler wins, so SQLite's exception,
        // itself a standard one, has to be caught before the general case.
        std::rethrow_exception(error);
    } catch (const DatabaseError &database) {
        failure.message = database.userMessage();
        // Code 0 is SQLite's success result, so it adds no code text.
        failure.detail =
            joined(database.detail(), database.sqliteCode() != 0
                                          ? sqliteCodeText(database.sqliteCode(), database.detail())
                                          : QString());
    } catch (const UserError &known) {
        failure.message = known.userMessage();
    } catch (const SQLite::Exception &sqlite) {
        failure.message = QStringLiteral("Falló la base de datos local.");
        const QString said = QString::fromUtf8(sqlite.what());
        // An exception made from a message alone has no extended code.
        const int code =
            sqlite.getExtendedErrorCode() >= 0 ? sqlite.getExtendedErrorCode() : sqlite.getErrorCode();
        failure.detail = joined(said, sqliteCodeText(code, said));
    } catch (const std::exception &other) {
        failure.message = QString::fromUtf8(other.what());
    } catch (...) {
        failure.detail = QStringLiteral("Error sin descripción.");
    }
    return failure;
}
