#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QList>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

// Keeps every worker of a pool (the shared one unless told) busy until released: work handed to the
// pool meanwhile waits its turn, as on a machine whose workers are all taken. A test that needs work
// to be still under way holds the workers instead of hoping the work is slow. The pool takes work in
// the order it was handed: work handed before the hold runs first, work handed after waits for it.
class BusyWorkers final
{
public:
    explicit BusyWorkers(QThreadPool &pool = *QThreadPool::globalInstance())
    {
        const std::shared_future<void> open = _open.get_future().share();
        for (int n = 0; n < pool.maxThreadCount(); ++n) {
            _held.append(QtConcurrent::run(&pool, [open, started = _started] {
                ++*started;
                open.wait();
            }));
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

    // Every worker is held now: whatever the pool took before the hold has ended.
    bool isHolding() const { return *_started == _held.size(); }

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
    std::shared_ptr<std::atomic<int>> _started = std::make_shared<std::atomic<int>>(0);
    bool _released = false;
};

// Lets the work `held` holds back through, a batch at a time, until `reached` (looked at once the
// workers are held again and what their work handed on to this thread has arrived): the work handed
// on from there waits. The pool is held again before the batch goes, so nothing handed on slips
// past. Work that the interface thread runs straight on, without a turn of the event loop, runs
// while the test looks away: hold the workers before starting the work, never after.
inline bool letThroughUntil(std::unique_ptr<BusyWorkers> &held, QThreadPool &pool,
                            const std::function<bool()> &reached)
{
    for (int batch = 0; batch < 1000; ++batch) {
        std::unique_ptr<BusyWorkers> next = std::make_unique<BusyWorkers>(pool);
        held.swap(next);
        next.reset();
        if (!QTest::qWaitFor([&] { return held->isHolding(); }, 20000)) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (reached()) {
            return true;
        }
    }
    return false;
}
