#include "host_window.h"

#include <QScreen>
#include <QVBoxLayout>

HostWindow::HostWindow()
{
    setWindowTitle(QStringLiteral("Lumaro"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The content fits the window, never the other way round: a page that asked for more than the
    // screen would otherwise grow the window past it and leave it so.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
}

// The application inside leaves full screen as it goes (closing while selling), through the window
// channel that reaches this window: it must go while the window is still whole, not from the base
// class's destructor, when this window's own part is already gone. A window on its way out has no
// handle to restore: showing it again there would build a new native window mid-destruction.
HostWindow::~HostWindow()
{
    _going = true;
    while (!children().isEmpty()) {
        delete children().first();
    }
}

// A window manager hands a window that shows the keyboard; without one (a kiosk, a small box
// running only the register) nobody does, and the toolkit takes the window for inactive: no control
// shows its focus ring or caret, and the screens' focus keeping, which follows the active window,
// stands still while the keys still arrive. The window asks for the keyboard itself each time it
// shows; under a window manager this is what the manager does anyway.
void HostWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    activateWindow();
}

bool HostWindow::hasHandle() const
{
    return !_going && windowHandle() != nullptr;
}

bool HostWindow::isMaximized() const
{
    return QWidget::isMaximized();
}

void HostWindow::restore()
{
    showNormal();
}

std::optional<QRect> HostWindow::nearestMonitor() const
{
    const QScreen *monitor = screen();
    if (monitor == nullptr) {
        return std::nullopt;
    }
    return monitor->geometry();
}

void HostWindow::coverMonitor(const QRect &monitor)
{
    setGeometry(monitor);
    showFullScreen();
    raise();
}

// Where no window manager runs (a box that runs only the register) the wish to be maximised reaches
// nobody, and the start-up screens stayed in the smaller first place. The window takes its screen's
// free area itself first: under a window manager that is where a maximised window stands anyway.
void HostWindow::openMaximized()
{
    if (const QScreen *monitor = screen(); monitor != nullptr) {
        setGeometry(monitor->availableGeometry());
    }
    showMaximized();
}

void HostWindow::restoreFrameMaximized()
{
    showNormal();
    showMaximized();
}
