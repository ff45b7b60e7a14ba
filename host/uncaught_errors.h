#pragma once

#include "platform/host_api.h"

#include <QApplication>

#include <functional>

// Holds the application's handler for errors that escaped an event handler. Before the
// application installs one, an error is written to the standard error stream; a handler that
// itself fails is caught here too, so nothing thrown from a report reaches the event loop.
class UncaughtErrorRelay final : public UncaughtErrorChannel
{
public:
    UncaughtErrorRelay();

    Handler setHandler(Handler handler) override;
    void report(const std::exception_ptr &error) noexcept;

    // Runs one delivery of an event; an exception leaving it is reported and the event counts as
    // handled, so the loop goes on with the next one.
    bool deliver(const std::function<bool()> &delivery) noexcept;

private:
    Handler _handler;
};

// The host's application object: every event goes through the relay's guard.
class HostApplication final : public QApplication
{
public:
    HostApplication(int &argc, char **argv);

    UncaughtErrorRelay &uncaughtErrors() { return _uncaughtErrors; }
    bool notify(QObject *receiver, QEvent *event) override;

private:
    UncaughtErrorRelay _uncaughtErrors;
};
