#include "local_http_server.h"

#include <chrono>

LocalHttpServer::LocalHttpServer()
{
    // Teardown waits for idle kept-alive connections: every answer closes its connection, so
    // none is left idle (one still waiting for its first request waits a second at most).
    _server.set_keep_alive_max_count(1);
    _server.set_keep_alive_timeout(1);
    _port = _server.bind_to_any_port("127.0.0.1");
}

LocalHttpServer::~LocalHttpServer()
{
    release();
    _server.stop();
    if (_thread.joinable()) {
        _thread.join();
    }
}

void LocalHttpServer::start()
{
    _thread = std::thread([this] { _server.listen_after_bind(); });
    // Until its loop runs the server cannot be stopped, so a quick test would hang at its end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!_server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

QString LocalHttpServer::base(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port) + path;
}

bool LocalHttpServer::holdUntilReleased()
{
    std::unique_lock lock(_mutex);
    ++_holding;
    const bool released = _released.wait_for(lock, std::chrono::seconds(10), [this] { return _open; });
    --_holding;
    return released;
}

void LocalHttpServer::release()
{
    {
        std::lock_guard lock(_mutex);
        _open = true;
    }
    _released.notify_all();
}

bool LocalHttpServer::isHolding() const
{
    std::lock_guard lock(_mutex);
    return _holding > 0;
}
