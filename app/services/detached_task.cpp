/*
 * Runs work that nobody awaits and gives its failure somewhere to go. runDetached hands the
 * starter to awaitStarted, which catches whatever it throws and passes it to the report or,
 * without one, to the log.
 */
#include "services/detached_task.h"

#include "domain/base/user_error.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(detachedLog, "lumaro.tasks")

} // namespace

// The starter is taken by value so that it lives in this coroutine's frame: a lambda coroutine
// still reads its captures from it after a wait.
QCoro::Task<> detail::awaitStarted(std::function<QCoro::Task<>()> start, QString what,
                                   DetachedFailureReport report)
{
    try {
        co_await start();
    } catch (...) {
        (report ? report : DetachedFailureReport(logDetachedFailure))(what, std::current_exception());
    }
}

void runDetached(std::function<QCoro::Task<>()> start, QString what, DetachedFailureReport report)
{
    // This task object dies on return, but QCoro keeps the coroutine's frame until it finishes.
    [[maybe_unused]] QCoro::Task<> running =
        detail::awaitStarted(std::move(start), std::move(what), std::move(report));
}

void logDetachedFailure(const QString &what, const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &known) {
        qCWarning(detachedLog).noquote() << what << "falló:" << known.what();
    } catch (...) {
        qCWarning(detachedLog).noquote() << what << "falló sin descripción";
    }
}

QString detachedFailureMessage(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserError &failure) {
        return failure.userMessage();
    } catch (...) {
        return QStringLiteral("No se pudo completar. Intenta de nuevo.");
    }
}
