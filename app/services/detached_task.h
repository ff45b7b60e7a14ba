#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

// Where the failure of a task nobody awaits goes: its name and the error.
using DetachedFailureReport = std::function<void(const QString &what, std::exception_ptr error)>;

// Writes a detached task's failure to the log; the report used when none is given.
void logDetachedFailure(const QString &what, const std::exception_ptr &error);

// What the cashier reads of a detached task's failure: its own message when it carries one for
// the user, else only that it did not work.
QString detachedFailureMessage(const std::exception_ptr &error);

namespace detail {
template <typename T>
QCoro::Task<> awaitReporting(QCoro::Task<T> task, QString what, DetachedFailureReport report)
{
    try {
        static_cast<void>(co_await std::move(task));
    } catch (...) {
        // The only witness: QCoro drops what a task nobody awaits throws.
        (report ? report : DetachedFailureReport(logDetachedFailure))(what, std::current_exception());
    }
}

// The task is made inside the guard: a starter that throws before its first wait is caught too.
QCoro::Task<> awaitStarted(std::function<QCoro::Task<>()> start, QString what, DetachedFailureReport report);
} // namespace detail

// Starts `task` and returns at once, for work that a slot, a timer or a callback sets going: its
// failure goes to `report` (the log when none) under `what`, never into the event loop, and the
// task frees itself when it ends. A result the task gives is dropped.
template <typename T> void runDetached(QCoro::Task<T> task, QString what, DetachedFailureReport report = {})
{
    [[maybe_unused]] QCoro::Task<> running =
        detail::awaitReporting(std::move(task), std::move(what), std::move(report));
}

// The same for a task that a function starts, such as a step handed in by another module.
void runDetached(std::function<QCoro::Task<>()> start, QString what, DetachedFailureReport report = {});
