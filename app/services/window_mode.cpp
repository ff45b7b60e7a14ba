#include "window_mode.h"

#include "platform/host_api.h"

WindowMode::WindowMode(MethodChannel *channel)
    : _channel(channel)
{
}

void WindowMode::set(bool fullScreen)
{
    if (fullScreen == _requested) {
        return;
    }
    _requested = fullScreen;
    if (_channel == nullptr) {
        return;
    }
    try {
        // The reply changes nothing: a host that refuses leaves the window as it is.
        _channel->invoke(QStringLiteral("setFullScreen"), QVariant(fullScreen));
    } catch (...) {
        // The shell calls this on every rebuild; nothing may escape to it.
    }
}
