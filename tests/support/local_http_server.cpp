#include "local_http_server.h"

#include <chrono>

LocalHttpServer::LocalHttpServer()
{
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
    // The socket already listens: requests wait in its queue until the loop accepts them.
    _thread = std::thread([this] { _server.listen_after_bind(); });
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
