#pragma once

#include "support/local_http_server.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The server's owner-side terminal endpoints, answering each "METHOD /path" with a set answer
// (404 for any other) and keeping what arrived, bearer included.
class TerminalAccountServer final
{
public:
    struct Answer
    {
        int status = 200;
        std::string body = "{}";
    };
    struct Arrived
    {
        std::string route;
        std::string authorization;
        std::string body;
    };

    TerminalAccountServer();

    // Answers the route (e.g. "GET /payments/terminal/status") from now on.
    void answer(const std::string &route, Answer answer);
    std::vector<Arrived> arrived();
    QString base() const { return _server.base(); }
    // The route's answers wait from now on until release(); isHolding() once one waits.
    void hold(const std::string &route);
    void release() { _server.release(); }
    bool isHolding() const { return _server.isHolding(); }

private:
    LocalHttpServer _server;
    std::mutex _mutex;
    std::map<std::string, Answer> _answers;
    std::set<std::string> _held;
    std::vector<Arrived> _arrived;
};
