/*
 * Routes toolkit messages and escaped exceptions into one replaceable sink, then on to the
 * handlers that were there before. Both hooks and the sink share one process-wide state, because
 * the toolkit's message handler is a plain function that cannot carry its own. Errors raised while
 * the sink runs on the same thread are dropped, which keeps a logging sink from recursing.
 */
#include "telemetry/error_hooks.h"

#include "platform/host_api.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <utility>

ToolkitError::ToolkitError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

struct HookState
{
    bool installed = false;
    ErrorHooks::Sink sink;
    QtMessageHandler previousMessages = nullptr;
    UncaughtErrorChannel *uncaughtErrors = nullptr;
    UncaughtErrorChannel::Handler previousUncaught;
};

HookState &hooks()
{
    static HookState state;
    return state;
}

// A sink that logs while it records would come back here: one report at a time per thread.
bool &reportingOnThisThread()
{
    thread_local bool reporting = false;
    return reporting;
}

void sendToSink(const std::exception_ptr &error)
{
    const HookState &state = hooks();
    bool &reporting = reportingOnThisThread();
    // The flag is per thread, so a report on one thread does not suppress one on another.
    if (reporting || !state.sink) {
        return;
    }
    reporting = true;
    try {
        state.sink(error);
    } catch (...) {
        // Counting an error must never raise another.
    }
    reporting = false;
}

void onToolkitMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug, info and warning messages skip the sink and only go to the previous handler below.
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::exception_ptr error = std::make_exception_ptr(ToolkitError(message));
        QCoreApplication *application = QCoreApplication::instance();
        // Before the application object exists there is no event loop to queue on, so the sink is
        // called directly.
        if (application == nullptr || QThread::currentThread() == application->thread()) {
            sendToSink(error);
        } else if (type == QtCriticalMsg) {
            // The sink lives on the interface thread; a fatal message elsewhere ends the program
            // before a queued report could run.
            QMetaObject::invokeMethod(
                application, [error] { sendToSink(error); }, Qt::QueuedConnection);
        }
    }
    if (QtMessageHandler previous = hooks().previousMessages) {
        previous(type, context, message);
    }
}

} // namespace

void ErrorHooks::install(UncaughtErrorChannel *uncaughtErrors, Sink sink)
{
    HookState &state = hooks();
    // Set before the hooks go in, so the first error they catch already finds its sink.
    state.sink = std::move(sink);
    if (state.installed) {
        return;
    }
    state.installed = true;
    state.previousMessages = qInstallMessageHandler(onToolkitMessage);
    state.uncaughtErrors = uncaughtErrors;
    if (uncaughtErrors != nullptr) {
        state.previousUncaught = uncaughtErrors->setHandler([](const std::exception_ptr &error) {
            sendToSink(error);
            if (const UncaughtErrorChannel::Handler &previous = hooks().previousUncaught) {
                previous(error);
            }
        });
    }
}

void ErrorHooks::setSink(Sink sink)
{
    hooks().sink = std::move(sink);
}

void ErrorHooks::uninstall()
{
    HookState &state = hooks();
    if (!state.installed) {
        return;
    }
    // The old handlers go back before the state is cleared, because the hooks read the state to
    // find whom to forward to. Clearing it also resets the installed flag, which lets a later
    // install hook in again.
    qInstallMessageHandler(state.previousMessages);
    if (state.uncaughtErrors != nullptr) {
        state.uncaughtErrors->setHandler(std::move(state.previousUncaught));
    }
    state = HookState();
}
