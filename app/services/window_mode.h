#pragma once

class MethodChannel;

// Asks the host to show the window in full screen while the register sells and as a normal
// window otherwise, sending a request only when the wanted mode changes.
class WindowMode final
{
public:
    // The host's "lumaro/window" channel; none when the host offers no such channel.
    explicit WindowMode(MethodChannel *channel);

    // Never fails: a refused request is not repeated until the wanted mode changes again.
    void set(bool fullScreen);

private:
    MethodChannel *_channel;
    bool _requested = false; // the host's window also starts outside full screen
};
