/*
 * Keeps exceptions from leaving Qt's event loop: HostApplication::notify runs each delivery
 * through deliver, which hands what escapes to report and on to the current handler, at first the
 * one that writes to standard error.
 */
#include "uncaught_errors.h"

#include <cstdio>
#include <stdexcept>

namespace {

void writeToStandardError(const std::exception_ptr &error)
{
    try {
        // Rethrowing is the way to learn the type of the held exception; the pointer must not be
        // null, which report sees to.
        std::rethrow_exception(error);
    } catch (const std::exception &known) {
        std::fprintf(stderr, "lumaro_app: error sin atender: %s\n", known.what());
    } catch (...) {
        std::fprintf(stderr, "lumaro_app: error sin atender de tipo desconocido\n");
    }
}

} // namespace

UncaughtErrorRelay::UncaughtErrorRelay()
    : _handler(writeToStandardError)
{
}

UncaughtErrorChannel::Handler UncaughtErrorRelay::setHandler(Handler handler)
{
    Handler previous = std::move(_handler);
    _handler = std::move(handler);
    return previous;
}

void UncaughtErrorRelay::report(const std::exception_ptr &error) noexcept
{
    if (!error) {
        return;
    }
    try {
        if (_handler) {
            _handler(error);
        }
    } catch (...) {
        // The handler is the last word on an error; its own failure is only written down.
        writeToStandardError(std::current_exception());
    }
}

bool UncaughtErrorRelay::deliver(const std::function<bool()> &delivery) noexcept
{
    try {
        return delivery();
    } catch (...) {
        report(std::current_exception());
        return true;
    }
}

HostApplication::HostApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool HostApplication::notify(QObject *receiver, QEvent *event)
{
    // The qualified call reaches the base class; a plain notify would come back here without end.
    return _uncaughtErrors.deliver([this, receiver, event] { return QApplication::notify(receiver, event); });
}
