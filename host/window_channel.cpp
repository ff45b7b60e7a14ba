/*
 * Turns the channel's one method into changes of the window behind FullScreenTarget: invoke checks
 * name and argument, setFullScreen applies the mode and records it.
 */
#include "window_channel.h"

WindowChannel::WindowChannel(FullScreenTarget &target)
    : _target(target)
{
}

ChannelReply WindowChannel::invoke(const QString &method, const QVariant &argument)
{
    if (method != QLatin1String("setFullScreen")) {
        return ChannelReply::notImplemented();
    }
    // Only a real bool: the text "true" or a number is a caller's mistake, not a wish.
    if (argument.typeId() != QMetaType::Bool) {
        return ChannelReply::error(QStringLiteral("bad_args"),
                                   QStringLiteral("setFullScreen espera un bool"));
    }
    return setFullScreen(argument.toBool());
}

ChannelReply WindowChannel::setFullScreen(bool fullScreen)
{
    if (fullScreen == _fullScreen || !_target.hasHandle()) {
        return ChannelReply::ok();
    }
    if (fullScreen) {
        if (_target.isMaximized()) {
            _target.restore();
        }
        const std::optional<QRect> monitor = _target.nearestMonitor();
        if (!monitor) {
            // The flag stays false, so the same request is tried anew next time rather than being
            // taken as done.
            return ChannelReply::ok();
        }
        _target.coverMonitor(*monitor);
        _fullScreen = true;
    } else {
        // Leaving full screen ends maximised whatever the window was before, as its earlier state
        // is not kept.
        _target.restoreFrameMaximized();
        _fullScreen = false;
    }
    return ChannelReply::ok();
}
