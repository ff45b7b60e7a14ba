/*
 * Delays a window's close by filtering its events. Without work to wait for, the close passes at
 * once; otherwise it is ignored, the work runs detached, and waitThenClose closes the window again
 * with _released set, which lets that close through.
 */
#include "services/exit_gate.h"

#include "services/detached_task.h"

#include <QCloseEvent>
#include <QWidget>

ExitGate::ExitGate(QWidget &window, BeforeClose before)
    : QObject(&window)
    , _window(&window)
    , _before(std::move(before))
{
    window.installEventFilter(this);
}

bool ExitGate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _window || event->type() != QEvent::Close || _released) {
        return false;
    }
    if (_waiting) {
        event->ignore();
        return true;
    }
    std::function<QCoro::Task<>()> work = _before ? _before() : nullptr;
    if (!work) {
        return false;
    }
    event->ignore();
    _waiting = true;
    runDetached(waitThenClose(std::move(work)), QStringLiteral("cierre de la ventana"));
    return true;
}

QCoro::Task<> ExitGate::waitThenClose(std::function<QCoro::Task<>()> work)
{
    // The gate is the window's child and may be destroyed during the wait, so its members are read
    // only after this pointer is tested.
    QPointer<ExitGate> alive{this};
    try {
        co_await work();
    } catch (...) {
        // The window still closes: a failed backup is no reason to keep the register from ending.
    }
    if (alive && _window) {
        // Both flags change before close(), which sends its event through eventFilter at once.
        _released = true;
        _waiting = false;
        _window->close();
    }
}
