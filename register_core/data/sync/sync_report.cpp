/*
 * Reduces the errors and counts of a sync run to one outcome and a Spanish message. from()
 * classifies each stored exception, lets the most decisive one choose the outcome and keeps its
 * text as the detail; without errors, the uploaded count decides. message() builds a main sentence
 * for that outcome and adds a note when events were refused. Both parts adjust verbs and endings
 * to the counts.
 */
#include "sync_report.h"

#include "data/sync/sync_errors.h"

namespace {

QString operations(qint64 count)
{
    return QString::number(count)
           + (count == 1 ? QStringLiteral(" operación") : QStringLiteral(" operaciones"));
}

// Returns the ending for every count but 1, so 0 and 3 both take the plural.
QString pluralEnding(qint64 count, const QString &ending)
{
    return count == 1 ? QString() : ending;
}

QString uploadedVerb(qint64 count)
{
    return count == 1 ? QStringLiteral("subió") : QStringLiteral("subieron");
}

// Declared in order of precedence: decisiveError compares the numeric values, so reordering these
// changes which error wins.
enum class ErrorKind { authentication, server, other };

struct ClassifiedError
{
    ErrorKind kind;
    QString text;
};

ClassifiedError classify(const std::exception_ptr &error)
{
    // Rethrowing is how the stored exception's type is recovered, and the pointer must not be
    // null. Handlers are tried from top to bottom, so the specific types have to stay above
    // std::exception and the catch-all.
    try {
        std::rethrow_exception(error);
    } catch (const AuthenticationError &authentication) {
        return {ErrorKind::authentication, authentication.toText()};
    } catch (const SyncServerError &server) {
        return {ErrorKind::server, server.toText()};
    } catch (const UserError &other) {
        return {ErrorKind::other, other.userMessage()};
    } catch (const std::exception &other) {
        return {ErrorKind::other, QString::fromUtf8(other.what())};
    } catch (...) {
        return {ErrorKind::other, QStringLiteral("error desconocido")};
    }
}

std::optional<ClassifiedError> decisiveError(const std::vector<std::exception_ptr> &errors)
{
    std::optional<ClassifiedError> decisive;
    for (const std::exception_ptr &error : errors) {
        ClassifiedError candidate = classify(error);
        // The strict comparison keeps the earliest error of equal rank. For other, server, server,
        // the first server error replaces the other one and the second changes nothing.
        if (!decisive || static_cast<int>(candidate.kind) < static_cast<int>(decisive->kind)) {
            decisive = std::move(candidate);
        }
    }
    return decisive;
}

QString mainSentence(const SyncReport &report, qint64 shown)
{
    switch (report.outcome) {
    case SyncOutcome::upToDate:
        // Nothing was uploaded, yet events remain. The endings follow the count: 3 gives "se
        // reintentan solas", 1 gives "se reintenta sola".
        if (report.pending > 0) {
            return QStringLiteral("Quedan ") + operations(report.pending)
                   + QStringLiteral(" por subir que el servidor todavía no acepta; se reintenta")
                   + pluralEnding(report.pending, QStringLiteral("n")) + QStringLiteral(" sola")
                   + pluralEnding(report.pending, QStringLiteral("s")) + QStringLiteral(".");
        }
        return shown == 0 ? QStringLiteral("Todo está al día: no había nada por subir.")
                          : QStringLiteral("Nada nuevo por subir.");
    case SyncOutcome::uploaded:
        // With 5 uploaded and 2 pending this reads "Se subieron 5 operaciones. Todavía quedan 2
        // operaciones."
        if (report.pending != 0) {
            return QStringLiteral("Se ") + uploadedVerb(report.uploaded) + QStringLiteral(" ")
                   + operations(report.uploaded) + QStringLiteral(". Todavía ")
                   + (report.pending == 1 ? QStringLiteral("queda") : QStringLiteral("quedan"))
                   + QStringLiteral(" ") + operations(report.pending) + QStringLiteral(".");
        }
        // The claim that nothing is left pending is likewise kept for the case without refused
        // events.
        if (shown == 0) {
            return QStringLiteral("Listo: ") + operations(report.uploaded) + QStringLiteral(" ")
                   + uploadedVerb(report.uploaded) + QStringLiteral(". Ya no queda nada pendiente.");
        }
        return QStringLiteral("Se ") + uploadedVerb(report.uploaded) + QStringLiteral(" ")
               + operations(report.uploaded) + QStringLiteral(".");
    case SyncOutcome::alreadyRunning:
        return QStringLiteral("Ya se está sincronizando. Dale unos segundos.");
    case SyncOutcome::offline:
        return QStringLiteral(
                   "Sin internet. Lo que vendiste está guardado aquí y sube solo en cuanto haya señal")
               + (report.pending > 0
                      ? QStringLiteral(" (") + operations(report.pending) + QStringLiteral(" en espera)")
                      : QString())
               + QStringLiteral(". Revisa el wifi o los datos del equipo.");
    case SyncOutcome::invalidKey:
        return QStringLiteral(
            "La clave de esta caja ya no es válida; lo que vendiste sigue guardado aquí y no se "
            "pierde nada, comunícate con soporte.");
    case SyncOutcome::serverFault:
        return QStringLiteral("Lumaro contestó con un error. Lo que vendiste está guardado aquí; vuelve a "
                              "intentar en unos minutos.");
    }
    // Every listed outcome returns above; this serves a value outside the enumeration.
    return {};
}

} // namespace

// The four counts share one type, so arguments passed in the wrong order still compile. Here
// failed comes before uploaded, the reverse of the struct's field order.
SyncReport SyncReport::from(const std::vector<std::exception_ptr> &errors, qint64 pending, qint64 failed,
                            qint64 uploaded, qint64 stuck)
{
    SyncReport report;
    report.pending = pending;
    report.failed = failed;
    report.uploaded = uploaded;
    report.stuck = stuck;
    const std::optional<ClassifiedError> decisive = decisiveError(errors);
    if (!decisive) {
        // Refused events do not affect the outcome: a run that uploaded 0 and had 4 refused is
        // upToDate, and message() mentions the 4.
        report.outcome = uploaded >= 1 ? SyncOutcome::uploaded : SyncOutcome::upToDate;
        return report;
    }
    switch (decisive->kind) {
    case ErrorKind::authentication:
        report.outcome = SyncOutcome::invalidKey;
        break;
    case ErrorKind::server:
        report.outcome = SyncOutcome::serverFault;
        break;
    case ErrorKind::other:
        // This kind also takes in exceptions that classify() does not recognise. The cashier reads
        // the no-internet sentence, while the detail keeps the error's own text.
        report.outcome = SyncOutcome::offline;
        break;
    }
    report.detail = decisive->text;
    return report;
}

QString SyncReport::message() const
{
    // The larger count is used, not the sum, because stuck already includes this run's refusals
    // when the caller knows it. With failed 2 and stuck 5 it shows 5; with stuck left at 0 it
    // shows 2.
    const qint64 shown = std::max(stuck, failed);
    QString text = mainSentence(*this, shown);
    if (shown != 0) {
        text += QStringLiteral(" Hay ") + operations(shown) + QStringLiteral(" que el servidor no aceptó: ")
                + (shown == 1 ? QStringLiteral("quedó") : QStringLiteral("quedaron"))
                + QStringLiteral(" guardada") + pluralEnding(shown, QStringLiteral("s"))
                + QStringLiteral(" aquí, avisa a soporte.");
    }
    return text;
}

SyncReport SyncReport::alreadyRunning(qint64 pending)
{
    SyncReport report;
    report.outcome = SyncOutcome::alreadyRunning;
    // The other counts stay 0, so message() adds no note about refused events.
    report.pending = pending;
    return report;
}
