#pragma once

#include "domain/base/json.h"
#include "support/local_http_server.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The services endpoints of the business's server on 127.0.0.1: the catalogue, bill quotes, and
// top-ups, PINs and bill payments stored once each by id (404 for an id never received). Answers
// can be scripted: the next requests get a given status and body, or hang until released; an
// operation reports the statuses it is given, one per later submit or check, the last one
// staying.
class FakeServicesServer final
{
public:
    FakeServicesServer();

    QString base() const { return _http.base(); }
    // Serves the same endpoints on another server too (the sync server's port, for a hand walk).
    void routeOn(httplib::Server &server);
    LocalHttpServer &http() { return _http; }

    void setCatalog(Json catalog);
    void setQuote(Json quote);
    // The next request of any services endpoint gets this answer ("" for an empty body).
    void answerNext(int status, std::string body);
    // The next request of any services endpoint waits until released; then it is answered as
    // usual, or, without `thenAnswer`, dropped with an empty 503 and nothing stored.
    void hangNext(bool thenAnswer = false);
    // The next new operation moves through these statuses, one per answer (submit or check), the
    // last one staying; without a script an operation is approved at once.
    void scriptNextOperation(std::vector<std::string> statuses);

    // Bodies of the submits received, in order.
    std::vector<Json> submits() const;
    int statusChecks() const;
    // The number of distinct operations stored.
    int storedOperations() const;

private:
    struct Scripted
    {
        bool hang = false;
        bool thenAnswer = false;
        int status = 200;
        std::string body;
    };
    // True when a scripted answer was given.
    bool scripted(httplib::Response &response);
    Json answerFor(const std::string &id);

    LocalHttpServer _http;
    mutable std::mutex _mutex;
    Json _catalog = Json::object();
    Json _quote = Json::object();
    std::deque<Scripted> _script;
    std::map<std::string, std::deque<std::string>> _statuses;
    std::map<std::string, Json> _operations;
    std::vector<Json> _submits;
    std::deque<std::string> _nextStatuses;
    int _checks = 0;
};
