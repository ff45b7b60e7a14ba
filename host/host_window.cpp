#include "host_window.h"

#include <QScreen>
#include <QVBoxLayout>

HostWindow::HostWindow()
{
    setWindowTitle(QStringLiteral("Lumaro"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

bool HostWindow::hasHandle() const
{
    return windowHandle() != nullptr;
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

void HostWindow::restoreFrameMaximized()
{
    showNormal();
    showMaximized();
}
