#pragma once

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

// Holds the window's close until the work that must end first (the closing backup) is done,
// then closes it for good. A close asked for while that work runs waits for the same end.
class ExitGate final : public QObject
{
public:
    // `before` is asked at each close; none when nothing has to wait.
    using BeforeClose = std::function<std::function<QCoro::Task<>()>()>;

    ExitGate(QWidget &window, BeforeClose before);

    bool isWaiting() const { return _waiting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> waitThenClose(std::function<QCoro::Task<>()> work);

    QPointer<QWidget> _window;
    BeforeClose _before;
    bool _waiting = false;
    bool _released = false;
};
