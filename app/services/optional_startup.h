#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <vector>

// A service start-up tries after the register is open; its failure leaves the register usable.
struct OptionalStartupTask
{
    QString key;
    std::function<QCoro::Task<>()> run;
    // Stops what the task started; none when it started nothing that runs on.
    std::function<void()> stop{};
    // Stops the task's work for the rest of the run while screens may still hold what it made
    // (the data wipe's end); none: `stop` does.
    std::function<void()> halt{};
};

// Runs the optional tasks one after the other; a failing task is reported and the next one runs.
class OptionalStartup final
{
public:
    OptionalStartup(std::function<void()> onDone,
                    std::function<void(const QString &, std::exception_ptr)> onError);

    // The keys of the tasks that failed, in order.
    QCoro::Task<QStringList> run(std::vector<OptionalStartupTask> tasks);

private:
    std::function<void()> _onDone;
    std::function<void(const QString &, std::exception_ptr)> _onError;
};
