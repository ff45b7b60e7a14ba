#pragma once

#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_timer.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// One-shot timers the test fires by hand.
class ManualTimers
{
public:
    struct Pending
    {
        std::chrono::milliseconds duration;
        std::function<void()> callback;
        std::shared_ptr<bool> alive;
    };

    LTimerFactory factory()
    {
        return [this](std::chrono::milliseconds duration, std::function<void()> callback) {
            auto alive = std::make_shared<bool>(true);
            _pending.push_back({duration, std::move(callback), alive});
            return std::unique_ptr<LTimerHandle>(new Handle(alive));
        };
    }

    // Fires the timer started n-th (0-based) when it is still running.
    void fire(std::size_t index)
    {
        ASSERT_LT(index, _pending.size());
        Pending &timer = _pending[index];
        if (*timer.alive) {
            *timer.alive = false;
            timer.callback();
        }
    }

    bool isRunning(std::size_t index) const { return *_pending.at(index).alive; }
    std::size_t started() const { return _pending.size(); }
    std::chrono::milliseconds duration(std::size_t index) const { return _pending.at(index).duration; }

private:
    class Handle final : public LTimerHandle
    {
    public:
        explicit Handle(std::shared_ptr<bool> alive)
            : _alive(std::move(alive))
        {
        }
        ~Handle() override { *_alive = false; }

    private:
        std::shared_ptr<bool> _alive;
    };

    std::vector<Pending> _pending;
};

// A shown window of a given logical size with the overlay installed, as the application has.
class DesignFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { loadDesignFonts(); }

    QWidget *makeWindow(QSize size)
    {
        _window = std::make_unique<QWidget>();
        _window->resize(size);
        _window->show();
        _overlay = LOverlay::install(_window.get());
        _overlay->setTimers(_timers.factory());
        QApplication::processEvents();
        return _window.get();
    }

    void resizeWindow(QSize size)
    {
        _window->resize(size);
        QApplication::processEvents();
    }

    // Lets deferred deletions and layout requests run; a layout rebuilt while resizing posts
    // another request, so a few rounds are needed.
    static void settle()
    {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }

    std::unique_ptr<QWidget> _window;
    LOverlay *_overlay = nullptr;
    ManualTimers _timers;
};
