/*
 * Hands out timers that never run by themselves and lets a test fire them by interval. Each handle
 * shares a State record with the factory, so the factory can still look at a timer whose handle is
 * gone. Starting and stopping only edit the record; firing picks the running records first, then
 * calls their callbacks in creation order on the calling thread.
 */
#pragma once

#include "data/sync/sync_timers.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

// Timers that fire only when the test says so; each remembers its last interval.
class FakeSyncTimers final : public SyncTimers
{
public:
    struct State
    {
        std::function<void()> callback;
        // Empty until the first start. It is dereferenced only after `active` was found true, and
        // start() sets both.
        std::optional<std::chrono::milliseconds> interval;
        bool active = false;
        // Cleared when the handle is destroyed; the record stays in `_states` and is skipped from
        // then on.
        bool alive = true;
    };

    std::unique_ptr<SyncTimer> create(std::function<void()> callback) override
    {
        auto state = std::make_shared<State>();
        state->callback = std::move(callback);
        _states.push_back(state);
        return std::make_unique<Handle>(state);
    }

    // The intervals of the running timers.
    std::vector<std::chrono::milliseconds> activeIntervals() const
    {
        std::vector<std::chrono::milliseconds> intervals;
        for (const auto &state : _states) {
            if (state->alive && state->active) {
                intervals.push_back(*state->interval);
            }
        }
        return intervals;
    }

    bool hasActive(std::chrono::milliseconds interval) const
    {
        const auto intervals = activeIntervals();
        return std::find(intervals.begin(), intervals.end(), interval) != intervals.end();
    }

    // Fires every running timer of this interval; returns how many fired.
    int fire(std::chrono::milliseconds interval)
    {
        return fireWhere([interval](const State &state) { return *state.interval == interval; });
    }

    // Fires every running timer whose interval is at least `atLeast`.
    int fireAtLeast(std::chrono::milliseconds atLeast)
    {
        return fireWhere([atLeast](const State &state) { return *state.interval >= atLeast; });
    }

private:
    class Handle final : public SyncTimer
    {
    public:
        explicit Handle(std::shared_ptr<State> state)
            : _state(std::move(state))
        {
        }
        ~Handle() override { _state->alive = false; }
        void start(std::chrono::milliseconds interval) override
        {
            _state->interval = interval;
            _state->active = true;
        }
        void stop() override { _state->active = false; }
        bool isActive() const override { return _state->active; }

    private:
        std::shared_ptr<State> _state;
    };

    template<typename Predicate>
    int fireWhere(Predicate predicate)
    {
        // Picked before any callback runs: a callback that creates a timer grows `_states`, which
        // would break a loop over it.
        std::vector<std::shared_ptr<State>> due;
        for (const auto &state : _states) {
            if (state->alive && state->active && predicate(*state)) {
                due.push_back(state);
            }
        }
        for (const auto &state : due) {
            // Checked again because an earlier callback may have stopped or destroyed this timer.
            if (state->alive && state->active) {
                // Cleared before the call, so a callback that starts its own timer again leaves it
                // running.
                state->active = false;
                state->callback();
            }
        }
        return static_cast<int>(due.size());
    }

    std::vector<std::shared_ptr<State>> _states;
};
