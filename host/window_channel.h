#pragma once

#include "platform/host_api.h"

#include <QRect>

#include <optional>

// What the window channel needs of the top-level window.
class FullScreenTarget
{
public:
    virtual ~FullScreenTarget() = default;

    virtual bool hasHandle() const = 0;
    virtual bool isMaximized() const = 0;
    virtual void restore() = 0;
    // The full rectangle of the monitor nearest to the window, taskbar included; none when the
    // system cannot say.
    virtual std::optional<QRect> nearestMonitor() const = 0;
    // Drops caption and frame and covers the rectangle, on top of the z-order.
    virtual void coverMonitor(const QRect &monitor) = 0;
    // Puts caption and frame back and shows the window maximised.
    virtual void restoreFrameMaximized() = 0;
};

// Answers the calls of "lumaro/window". The full-screen flag records the last mode that was
// applied, not the last one requested.
class WindowChannel final : public MethodChannel
{
public:
    explicit WindowChannel(FullScreenTarget &target);

    ChannelReply invoke(const QString &method, const QVariant &argument) override;
    bool isFullScreen() const { return _fullScreen; }

private:
    ChannelReply setFullScreen(bool fullScreen);

    FullScreenTarget &_target;
    bool _fullScreen = false;
};
