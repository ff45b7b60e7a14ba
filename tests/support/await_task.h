/*
 * Lets a test block on a coroutine and get its value or its exception. The settle overloads turn
 * any failure into a stored exception_ptr, so the task given to waitFor finishes normally, and
 * awaitTask rethrows afterwards.
 */
#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace awaitTaskDetail {

template<typename T>
QCoro::Task<bool> settle(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error)
{
    try {
        *result = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

// A separate overload is needed because std::optional<void> cannot exist.
inline QCoro::Task<bool> settle(QCoro::Task<> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

} // namespace awaitTaskDetail

// QCoro::waitFor, but a task that fails throws its error here: this QCoro's waitFor never
// returns from a task that throws.
template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    // The pointers refer to locals, which stay alive because waitFor blocks until settle is done.
    QCoro::waitFor(awaitTaskDetail::settle(std::move(task), &result, &error));
    if (error) {
        std::rethrow_exception(error);
    }
    // Without an error the result was assigned, so dereferencing it is valid.
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<> task)
{
    std::exception_ptr error;
    QCoro::waitFor(awaitTaskDetail::settle(std::move(task), &error));
    if (error) {
        std::rethrow_exception(error);
    }
}
