#pragma once

#include "window_channel.h"

#include <QWidget>

// The host's one top-level window. The application fills it; the window channel switches it
// between full screen and a maximised framed window.
class HostWindow final : public QWidget, public FullScreenTarget
{
public:
    HostWindow();
    ~HostWindow() override;

    bool hasHandle() const override;
    bool isMaximized() const override;
    void restore() override;
    std::optional<QRect> nearestMonitor() const override;
    void coverMonitor(const QRect &monitor) override;
    void restoreFrameMaximized() override;
    // Shows the window maximised on the screen it stands on.
    void openMaximized();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool _going = false;
};
