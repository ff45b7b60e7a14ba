#pragma once

#include <QFuture>
#include <QList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <future>

// Keeps every worker of the shared pool busy until released: work handed to the pool meanwhile waits
// its turn, as on a machine whose workers are all taken. A test that needs work to be still under way
// holds the workers instead of hoping the work is slow.
class BusyWorkers final
{
public:
    BusyWorkers()
    {
        const std::shared_future<void> open = _open.get_future().share();
        for (int n = 0; n < QThreadPool::globalInstance()->maxThreadCount(); ++n) {
            _held.append(QtConcurrent::run([open] { open.wait(); }));
        }
    }
    ~BusyWorkers()
    {
        release();
        for (QFuture<void> &held : _held) {
            held.waitForFinished();
        }
    }
    BusyWorkers(const BusyWorkers &) = delete;
    BusyWorkers &operator=(const BusyWorkers &) = delete;

    void release()
    {
        if (!_released) {
            _released = true;
            _open.set_value();
        }
    }

private:
    std::promise<void> _open;
    QList<QFuture<void>> _held;
    bool _released = false;
};
