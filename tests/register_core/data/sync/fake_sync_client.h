#pragma once

#include "data/sync/sync_client.h"
#include "domain/events/event.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

// Lets a coroutine wait until the test opens it, so a push can be caught in flight.
class Gate final
{
public:
    // The awaiter may be copied on its way into the coroutine; it only points back at the gate.
    class Passage final
    {
    public:
        explicit Passage(Gate &gate)
            : _gate(&gate)
        {
        }
        bool await_ready() const noexcept { return _gate->_open; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { _gate->_waiting = waiting; }
        void await_resume() const noexcept {}

    private:
        Gate *_gate;
    };

    Passage pass() { return Passage(*this); }
    void close() { _open = false; }
    void open()
    {
        _open = true;
        if (_waiting) {
            std::exchange(_waiting, nullptr).resume();
        }
    }

private:
    bool _open = true;
    std::coroutine_handle<> _waiting;
};

// The server in the same process: it records every pushed batch and answers as the test says
// (by default it accepts everything).
class FakeSyncClient final : public SyncClient
{
public:
    using Answer = std::function<PushResult(const std::vector<Event> &)>;

    QCoro::Task<PushResult> push(std::vector<Event> events) override
    {
        QStringList ids;
        for (const Event &event : events) {
            ids << event.id();
        }
        batches.push_back(ids);
        co_await gate.pass();
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return answer ? answer(events) : PushResult{ids, {}, {}};
    }

    std::vector<QStringList> batches;
    Answer answer;
    std::exception_ptr failure;
    Gate gate;
};
