#pragma once

#include "domain/base/json.h"
#include "domain/base/user_error.h"
#include "domain/events/event.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class SyncServerRequests;
class TimerFactory;

// Every refusal of a cloud recovery; the message is for the person at the register.
class CloudRecoveryException final : public UserError
{
public:
    explicit CloudRecoveryException(const QString &message)
        : UserError(message)
    {
    }

    // A failure after the working database already took the rebuild: saying that nothing
    // changed would not be true.
    static CloudRecoveryException afterChange(const QString &message)
    {
        CloudRecoveryException error(message);
        error._changedRegister = true;
        return error;
    }

    // Numbers of this register's log the server does not hold below its last one: events it may have
    // refused for good, which no second try brings. The owner may choose to rebuild without them.
    static CloudRecoveryException holes(const QString &message, qint64 missing)
    {
        CloudRecoveryException error(message);
        error._missingOperations = missing;
        return error;
    }

    QString toText() const { return QStringLiteral("CloudRecoveryException: ") + userMessage(); }
    bool changedRegister() const { return _changedRegister; }
    // 0 unless the log has holes the server cannot fill.
    qint64 missingOperations() const { return _missingOperations; }

private:
    bool _changedRegister = false;
    qint64 _missingOperations = 0;
};

namespace CloudRecoveryMessages {
// Functions, not objects: the core is linked into two images that would each destroy an object.
inline QString fileExists(const QString &path)
{
    return QStringLiteral("Ya existe un archivo en ") + path;
}
inline QString otherBusiness()
{
    return QStringLiteral("El servidor entregó datos de otro negocio. No se recupera nada.");
}
inline QString downloading()
{
    return QStringLiteral("Descargando…");
}
inline QString rebuilding()
{
    return QStringLiteral("Reconstruyendo…");
}
inline QString savingBackup()
{
    return QStringLiteral("Guardando copia de seguridad…");
}
inline QString incompleteHistory(const QString &why)
{
    return QStringLiteral("El historial del servidor llegó incompleto (%1). No se recupera nada; intenta de "
                          "nuevo más tarde.")
        .arg(why);
}
// Says nothing of trying again: a number the server refused never comes.
inline QString holesInHistory(qint64 missing, qint64 total)
{
    if (missing == 1) {
        return QStringLiteral(
                   "Al historial del servidor le falta 1 de las %1 operaciones de esta caja. Puede ser "
                   "una que el servidor rechazó cuando se subió: esa ya no va a llegar.")
            .arg(total);
    }
    return QStringLiteral(
               "Al historial del servidor le faltan %1 de las %2 operaciones de esta caja. Pueden "
               "ser operaciones que el servidor rechazó cuando se subieron: esas ya no van a llegar.")
        .arg(missing)
        .arg(total);
}
inline QString repeatedCursor()
{
    return QStringLiteral("El servidor volvió a una página que ya había entregado: falla del servidor. No se "
                          "recupera nada; intenta de nuevo más tarde.");
}
inline QString cancelled()
{
    return QStringLiteral("Se canceló la recuperación.");
}
} // namespace CloudRecoveryMessages

struct CloudRecoveryProgress
{
    QString phase;
    int pages = 0;
    qint64 events = 0;
    // While rebuilding: how many events there are to go through; `events` is how far the rebuild got,
    // counted in them.
    qint64 total = 0;

    bool operator==(const CloudRecoveryProgress &) const = default;
};

struct CloudRecoveryReport
{
    // Events the server delivered that the rebuild took.
    qint64 events = 0;
    // Local events that had not reached the server yet and stay to go up.
    qint64 kept = 0;
    // Of those, the ones the server had refused for good: kept, though it will not take them.
    qint64 keptRefused = 0;
    // The rebuilt database's receipt counters, in its table's order.
    std::vector<std::pair<QString, qint64>> receiptCounters;
    // Server events this build could not read or apply, and local parts that could not be read,
    // each named with the reason: nothing is left out without a trace.
    QStringList skipped;
    // This register's operations the server did not hold, left out on the owner's word.
    qint64 missing = 0;
};

// One answer of the recovery endpoint.
struct RecoveryPage
{
    std::vector<Json> events;
    QString cursor;
    bool hasMore = false;
    std::optional<QString> receiptPrefix;
    qint64 lastSequence = 0;
    qint64 lastReceiptSequence = 0;
    // Whether the server said anything about this register: without it the log's end is unknown.
    bool hasRegisterBlock = false;

    // A required key missing or of another type throws TypeError.
    static RecoveryPage fromJson(const Json &map);
    // The same, taking the events out of `map` instead of copying them.
    static RecoveryPage fromJson(Json &&map);
};

// Where the recovery log comes from; tests and the HTTP client implement it.
class RecoverySource
{
public:
    virtual ~RecoverySource() = default;
    // The first page is asked with "0", each next one with the cursor of the answer before.
    virtual QCoro::Task<RecoveryPage> page(QString cursor) = 0;
    // Ends the page being asked for at once: its wait fails. Nothing to do for a source that
    // never waits.
    virtual void cancel() {}
};

// GET /sync/recover over the register's own HTTP client: the token only to the configured
// server, bounded waits, a size cap per page and strict UTF-8.
class HttpRecoverySource final : public RecoverySource
{
public:
    HttpRecoverySource(const QString &apiBase, QString token, TimerFactory &timers);
    ~HttpRecoverySource() override;

    QCoro::Task<RecoveryPage> page(QString cursor) override;
    void cancel() override;

    // The cursor as a form-encoded query value: a blank becomes "+", reserved characters %XX.
    static QByteArray cursorQuery(const QString &cursor);
    // Fails for a 401 with AuthenticationError, for another status outside 2xx with
    // SyncServerError, and for a body that is not UTF-8 or not a JSON object with its own error.
    static RecoveryPage readAnswer(int status, const QByteArray &body);

private:
    std::unique_ptr<SyncServerRequests> _requests;
};

class CloudRecovery;
struct ReplayTools;

// What a recovery needs, built from the register's stored credentials.
struct CloudRecoveryTarget
{
    QString apiBase;
    Identity identity;
    QString token;

    // A new source over a new HTTP client for every recovery.
    CloudRecovery recovery(TimerFactory &timers, const ReplayTools &tools) const;
};
