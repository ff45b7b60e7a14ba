/*
 * Answers HTTP requests from a table that tests fill in, and keeps each GET, POST or PUT it
 * receives. One mutex guards the answers, held routes and arrivals, which server and test threads
 * share.
 */
#include "support/terminal_account_server.h"

TerminalAccountServer::TerminalAccountServer()
{
    const auto respond = [this](const httplib::Request &request, httplib::Response &response) {
        const std::string route = request.method + " " + request.path;
        std::unique_lock lock(_mutex);
        _arrived.push_back({route, request.get_header_value("authorization"), request.body});
        if (_held.count(route) != 0) {
            // The request is already recorded, so arrived() shows it while it waits. Unlocking
            // lets the test call answer() meanwhile, and the lookup below then uses that newer
            // answer.
            lock.unlock();
            _server.holdUntilReleased();
            lock.lock();
        }
        const auto found = _answers.find(route);
        const Answer answer = found != _answers.end() ? found->second : Answer{404, ""};
        response.status = answer.status;
        response.set_content(answer.body, "application/json");
    };
    const char *everything = R"(/.*)";
    _server.server().Get(everything, respond);
    _server.server().Post(everything, respond);
    _server.server().Put(everything, respond);
    _server.start();
}

void TerminalAccountServer::answer(const std::string &route, Answer answer)
{
    std::lock_guard lock(_mutex);
    _answers[route] = std::move(answer);
}

void TerminalAccountServer::hold(const std::string &route)
{
    std::lock_guard lock(_mutex);
    _held.insert(route);
}

std::vector<TerminalAccountServer::Arrived> TerminalAccountServer::arrived()
{
    std::lock_guard lock(_mutex);
    return _arrived;
}
