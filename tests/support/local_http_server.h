#pragma once

#include <QString>
#include <QUrl>

#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <thread>

// A real HTTP server on 127.0.0.1 with a port of the system's choosing, answering on its own
// threads. Register handlers on server() before start(). A handler may hold its answer with
// holdUntilReleased() until the test calls release(); the destructor releases every hold.
class LocalHttpServer final
{
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer &) = delete;
    LocalHttpServer &operator=(const LocalHttpServer &) = delete;

    httplib::Server &server() { return _server; }
    void start();

    int port() const { return _port; }
    // "http://127.0.0.1:<port>" followed by the path.
    QString base(const QString &path = {}) const;
    QUrl url(const QString &path) const { return QUrl(base(path)); }

    // Called from a handler thread; true when released, false after ten seconds.
    bool holdUntilReleased();
    void release();
    // True once a handler is holding.
    bool isHolding() const;

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    std::condition_variable _released;
    bool _open = false;
    int _holding = 0;
};
