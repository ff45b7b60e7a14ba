// The sales-intelligence endpoints of the fake server.
#include "fake_sync_server.h"

#include <httplib.h>

namespace {

void answer(httplib::Response &response, int status, const Json &body)
{
    response.status = status;
    response.set_content(body.dump(), "application/json; charset=utf-8");
}

// An empty body becomes null, and text that is not JSON becomes a JSON string of itself, so a
// malformed request is recorded too instead of throwing.
Json bodyOf(const httplib::Request &request)
{
    if (request.body.empty()) {
        return nullptr;
    }
    Json body = Json::parse(request.body, nullptr, false);
    return body.is_discarded() ? Json(request.body) : body;
}

} // namespace

void FakeSyncServer::setIntelligence(Json reply)
{
    std::lock_guard lock(_mutex);
    _intelligence = std::move(reply);
}

void FakeSyncServer::setHistory(std::vector<Json> events)
{
    std::lock_guard lock(_mutex);
    _history = std::move(events);
}

void FakeSyncServer::answerAutonomy(int status, Json body)
{
    std::lock_guard lock(_mutex);
    _autonomyStatus = status;
    _autonomyBody = std::move(body);
}

// Keeps one failure for each path; a second call for the same path replaces the first. The number
// stored is how many requests to let through: with nth 3 it is 2, two requests bring it to 0, and
// the third gets the status and removes the entry.
void FakeSyncServer::failIntelligence(const std::string &path, int status, int nth)
{
    std::lock_guard lock(_mutex);
    _intelligenceFailures[path] = {nth - 1, status};
}

std::vector<FakeSyncServer::IntelligenceRequest> FakeSyncServer::intelligenceRequests() const
{
    std::lock_guard lock(_mutex);
    return _intelligenceRequests;
}

// Compares with the request's target, which includes the query, while holds and failures compare
// the bare path.
std::vector<Json> FakeSyncServer::intelligenceBodies(const std::string &path) const
{
    std::lock_guard lock(_mutex);
    std::vector<Json> bodies;
    for (const IntelligenceRequest &request : _intelligenceRequests) {
        if (request.target == path) {
            bodies.push_back(request.body);
        }
    }
    return bodies;
}

void FakeSyncServer::holdIntelligence(const std::string &path)
{
    std::lock_guard lock(_mutex);
    _heldIntelligence = path;
    _released = false;
}

// Runs first in each intelligence handler: it records the request, waits if its path is held,
// checks the token and then counts down a scripted failure. True means the handler must add
// nothing to the response. It locks _mutex itself, so a handler may lock only after it returns.
bool FakeSyncServer::takeIntelligence(const httplib::Request &request, httplib::Response &response)
{
    {
        std::unique_lock lock(_mutex);
        _intelligenceRequests.push_back(
            IntelligenceRequest{request.method, request.target, bodyOf(request), request.body});
        if (!_heldIntelligence.empty() && _heldIntelligence == request.path) {
            // Cleared before the wait, so one request is held and later ones to the same path go
            // through.
            _heldIntelligence.clear();
            ++_holding;
            _changed.notify_all();
            _changed.wait(lock, [this] { return _released || _stopping; });
            --_holding;
            if (_stopping) {
                return true;
            }
        }
    }
    // registerOf() locks _mutex as well, so the lock above must have ended by here. A request with
    // an unknown token has been recorded but does not count towards the nth failure.
    if (registerOf(request, response, Stage::any).empty()) {
        return true;
    }
    std::lock_guard lock(_mutex);
    const auto failure = _intelligenceFailures.find(request.path);
    if (failure == _intelligenceFailures.end()) {
        return false;
    }
    if (failure->second.first > 0) {
        --failure->second.first;
        return false;
    }
    answer(response, failure->second.second, Json{{"error", "falla pedida"}});
    _intelligenceFailures.erase(failure);
    return true;
}

void FakeSyncServer::routeIntelligence()
{
    _server->Get("/sync/intelligence", [this](const httplib::Request &request, httplib::Response &response) {
        if (takeIntelligence(request, response)) {
            return;
        }
        std::lock_guard lock(_mutex);
        if (_intelligence.is_null()) {
            answer(response, 404, Json{{"error", "sin datos de inteligencia"}});
            return;
        }
        answer(response, 200, _intelligence);
    });
    _server->Get(
        "/sync/intelligence/history", [this](const httplib::Request &request, httplib::Response &response) {
            if (takeIntelligence(request, response)) {
                return;
            }
            std::lock_guard lock(_mutex);
            const std::string after = request.get_param_value("after");
            std::size_t from = 0;
            // Finds the place just after the event whose id is `after`; an empty or unknown id
            // starts at the beginning. With five events, a page size of two and the second event's
            // id, from is 2 and to is 4, so hasMore is true.
            for (std::size_t index = 0; !after.empty() && index < _history.size(); ++index) {
                if (_history[index].value("id", Json()) == Json(after)) {
                    from = index + 1;
                }
            }
            const std::size_t to = std::min(_history.size(), from + static_cast<std::size_t>(_pageSize));
            Json page = Json::array();
            for (std::size_t index = from; index < to; ++index) {
                page.push_back(_history[index]);
            }
            answer(response, 200, Json{{"events", page}, {"hasMore", to < _history.size()}});
        });
    for (const char *path : {"/sync/intelligence/training", "/sync/intelligence/snapshot"}) {
        _server->Post(path, [this](const httplib::Request &request, httplib::Response &response) {
            if (!takeIntelligence(request, response)) {
                answer(response, 200, Json::object());
            }
        });
    }
    _server->Put(
        "/sync/intelligence/autonomy", [this](const httplib::Request &request, httplib::Response &response) {
            if (takeIntelligence(request, response)) {
                return;
            }
            std::lock_guard lock(_mutex);
            // Without a scripted body the answer echoes the `on` that was sent; the scripted
            // status applies in both cases.
            if (!_autonomyBody.is_null()) {
                answer(response, _autonomyStatus, _autonomyBody);
                return;
            }
            const bool on = bodyOf(request).value("on", false);
            answer(response, _autonomyStatus,
                   Json{{"access", Json{{"autoApprove", Json{{"promotions", on}, {"orders", on}}}}}});
        });
}
