#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// QCoro::waitFor never returns when the awaited task throws: its inner coroutine keeps the
// exception and the nested loop is never told to quit. These wait inside a coroutine that catches
// everything, then rethrow on the test's own stack.
namespace wait_for_task_detail {

template <typename T> struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<Outcome<T>> captured(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        outcome.value = co_await task;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// A task cannot carry an exception_ptr as its value: QCoro keeps its own in the same variant.
struct VoidOutcome
{
    std::exception_ptr error;
};

inline QCoro::Task<VoidOutcome> capturedVoid(QCoro::Task<> task)
{
    VoidOutcome outcome;
    try {
        co_await task;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

} // namespace wait_for_task_detail

template <typename T> T waitForTask(QCoro::Task<T> task)
{
    auto outcome = QCoro::waitFor(wait_for_task_detail::captured(std::move(task)));
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    return std::move(*outcome.value);
}

inline void waitForTask(QCoro::Task<> task)
{
    const auto outcome = QCoro::waitFor(wait_for_task_detail::capturedVoid(std::move(task)));
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
}
