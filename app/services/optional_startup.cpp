/*
 * Runs the start-up tasks strictly one at a time and collects the keys of those that threw. The
 * closing callback comes once after the last task, whether or not some failed, and also when the
 * list is empty.
 */
#include "services/optional_startup.h"

OptionalStartup::OptionalStartup(std::function<void()> onDone,
                                 std::function<void(const QString &, std::exception_ptr)> onError)
    : _onDone(std::move(onDone))
    , _onError(std::move(onError))
{
}

QCoro::Task<QStringList> OptionalStartup::run(std::vector<OptionalStartupTask> tasks)
{
    QStringList failed;
    for (const OptionalStartupTask &task : tasks) {
        std::exception_ptr error;
        try {
            co_await task.run();
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            failed.append(task.key);
            if (_onError) {
                _onError(task.key, error);
            }
        }
    }
    if (_onDone) {
        _onDone();
    }
    co_return failed;
}
