#include "data/terminal/terminal_wait.h"

#include "net/timer_factory.h"

#include <QTimer>

#include <coroutine>

namespace {

// Resumes the waiting coroutine once, from the timer or from an early wake.
struct PauseState
{
    std::unique_ptr<Timer> timer;
    std::coroutine_handle<> waiting;
    bool done = false;

    void finish()
    {
        if (done) {
            return;
        }
        done = true;
        if (waiting) {
            std::exchange(waiting, {}).resume();
        }
    }
};

struct PauseAwaiter
{
    PauseState &state;

    bool await_ready() const { return state.done; }
    void await_suspend(std::coroutine_handle<> handle) { state.waiting = handle; }
    void await_resume() const {}
};

} // namespace

QCoro::Task<> pauseFor(TimerFactory &timers, std::chrono::milliseconds duration,
                       std::shared_ptr<std::function<void()>> wakeSlot)
{
    auto state = std::make_shared<PauseState>();
    PauseState *raw = state.get();
    state->timer = timers.create([raw] { raw->finish(); });
    state->timer->start(duration, TimerMode::singleShot);
    if (wakeSlot) {
        *wakeSlot = [raw] { raw->finish(); };
    }
    co_await PauseAwaiter{*state};
    if (wakeSlot) {
        *wakeSlot = nullptr;
    }
    // The pause may end inside its timer's own callback: the timer goes once control is back in
    // the event loop.
    QTimer::singleShot(0, [kept = std::move(state)] {});
}
