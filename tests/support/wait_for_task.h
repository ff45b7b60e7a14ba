#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

// Runs a task to its end in a nested event loop and returns its result or rethrows its error.
// (QCoro::waitFor alone never returns when the task throws.)
namespace waitForTaskDetail {

template <typename T> struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        outcome.value.emplace(co_await task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

struct VoidOutcome
{
    std::exception_ptr error;
};

inline QCoro::Task<VoidOutcome> captureVoid(QCoro::Task<> task)
{
    VoidOutcome outcome;
    try {
        co_await task;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

} // namespace waitForTaskDetail

template <typename T> T waitForTask(QCoro::Task<T> &&task)
{
    if constexpr (std::is_void_v<T>) {
        const waitForTaskDetail::VoidOutcome outcome =
            QCoro::waitFor(waitForTaskDetail::captureVoid(std::move(task)));
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
    } else {
        waitForTaskDetail::Outcome<T> outcome = QCoro::waitFor(waitForTaskDetail::capture(std::move(task)));
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        return std::move(*outcome.value);
    }
}
