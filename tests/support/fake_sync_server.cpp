#include "fake_sync_server.h"

#include <algorithm>
#include <chrono>
#include <httplib.h>
#include <memory>

namespace {

void sendJson(httplib::Response &response, int status, const Json &body)
{
    response.status = status;
    response.set_content(body.dump(), "application/json; charset=utf-8");
}

// Headers are sent, then the connection ends before the promised body: a server that died
// while answering.
void dropAnswer(httplib::Response &response)
{
    response.status = 200;
    response.set_content_provider(1000, "application/json",
                                  [](size_t, size_t, httplib::DataSink &) { return false; });
}

// Splits at the last dash: "A-01-42" gives the prefix "A-01" and 42. Without a dash it returns 0
// and leaves the prefix as it was; when no number follows the dash it returns 0 too, but the
// prefix is set.
qint64 receiptSequence(const std::string &receiptNumber, std::string &prefix)
{
    const std::size_t dash = receiptNumber.rfind('-');
    if (dash == std::string::npos) {
        return 0;
    }
    prefix = receiptNumber.substr(0, dash);
    try {
        return std::stoll(receiptNumber.substr(dash + 1));
    } catch (const std::exception &) {
        return 0;
    }
}

} // namespace

FakeSyncServer::FakeSyncServer()
{
    start();
}

FakeSyncServer::~FakeSyncServer()
{
    stop();
}

// Does nothing while the server runs. The log, the tokens and the scripted failures outlive a
// stop, so a new start acts like the same server coming back. Routes go on before the server
// listens, so no request meets a server without them.
void FakeSyncServer::start()
{
    if (_server) {
        return;
    }
    {
        std::lock_guard lock(_mutex);
        _stopping = false;
    }
    _server = std::make_unique<httplib::Server>();
    _server->new_task_queue = [] { return new httplib::ThreadPool(8); };
    // A stop waits for idle kept-alive connections: every answer closes its connection, so
    // none is left idle (a connection still waiting for its first request waits a second at most).
    _server->set_keep_alive_max_count(1);
    _server->set_keep_alive_timeout(1);
    // Headers and body leave in separate writes; with Nagle on, the body waits for the client's
    // delayed acknowledgement of the headers, tens of milliseconds per answer.
    _server->set_tcp_nodelay(true);
    route();
    for (const auto &routes : _extraRoutes) {
        routes(*_server);
    }
    // The first start takes any free port; later ones ask for the same port, so an address from
    // base() still holds after a restart.
    if (_port == 0) {
        _port = _server->bind_to_any_port("127.0.0.1");
    } else {
        _server->bind_to_port("127.0.0.1", _port);
    }
    _thread = std::thread([server = _server.get()] { server->listen_after_bind(); });
    // A stop before the loop runs would be lost and the loop would never end: wait until it runs.
    while (!_server->is_running()) {
        std::this_thread::yield();
    }
}

// The flags are set and the waiters woken before the server is stopped: a handler still waiting on
// _changed would block the join. The server is destroyed after the join because the thread uses it
// through a bare pointer. A hold not reached yet is forgotten and cannot catch a request after the
// next start.
void FakeSyncServer::stop()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _released = true;
    }
    _changed.notify_all();
    if (_server) {
        _server->stop();
    }
    if (_thread.joinable()) {
        _thread.join();
    }
    _server.reset();
    std::lock_guard lock(_mutex);
    _hold.reset();
    _holding = 0;
}

QString FakeSyncServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

void FakeSyncServer::listenOn(int port)
{
    stop();
    _port = port;
    start();
}

// Zero turns the comment lines off. A quiet stream looks at the clock about every 200 ms, so
// shorter intervals bring no more lines, and one of 300 ms gives a line at about 400.
void FakeSyncServer::keepStreamsAlive(std::chrono::milliseconds every)
{
    std::lock_guard lock(_mutex);
    _heartbeat = every;
}

// Takes effect at the next start(), and at each one after it, since every start makes a new
// server.
void FakeSyncServer::addRoutes(std::function<void(httplib::Server &)> routes)
{
    _extraRoutes.push_back(std::move(routes));
}

// The register's id must not be empty, because registerOf() returns empty text for a refused
// token.
void FakeSyncServer::addToken(const std::string &token, const std::string &registerId)
{
    std::lock_guard lock(_mutex);
    _tokens[token] = registerId;
}

// Failures are queued, and the first that fits a request is used. Each use takes one off `times`,
// and the entry goes when none is left: with 2, two requests fail and the third is served.
void FakeSyncServer::failWith(Stage stage, int status, const std::string &body, int times)
{
    std::lock_guard lock(_mutex);
    _failures.push_back(Failure{stage, status, body, times});
}

// Arms one hold; a second call replaces it. With `answered` 2, two fitting requests pass and the
// third waits. Only push has a point after storing: for the other stages `afterStoring` must be
// false, or the hold is never met.
void FakeSyncServer::hang(Stage stage, bool afterStoring, int answered)
{
    std::lock_guard lock(_mutex);
    _hold = std::make_pair(stage, afterStoring);
    _answeredBeforeHold = answered;
    _released = false;
}

// A release that comes before the request to be held still counts: the request finds _released set
// and passes without waiting.
void FakeSyncServer::release()
{
    {
        std::lock_guard lock(_mutex);
        _released = true;
    }
    _changed.notify_all();
}

// Turns true when a request has really stopped at a hold, not when hang() is called, so a test can
// wait for that moment. Held intelligence requests count too.
bool FakeSyncServer::isHolding() const
{
    std::lock_guard lock(_mutex);
    return _holding > 0;
}

// Shared by pull, recovery and the intelligence history. It must be at least 1: with 0 each page
// is empty while hasMore stays true as long as events remain.
void FakeSyncServer::setPageSize(int size)
{
    std::lock_guard lock(_mutex);
    _pageSize = size;
}

// From here on each recovery request gets the first page, its own cursor back and hasMore true, so
// a client that goes by hasMore alone never finishes.
void FakeSyncServer::repeatRecoveryPages()
{
    std::lock_guard lock(_mutex);
    _repeatRecovery = true;
}

int FakeSyncServer::recoverRequests() const
{
    std::lock_guard lock(_mutex);
    return _recoverRequests;
}

std::string FakeSyncServer::lastRecoverQuery() const
{
    std::lock_guard lock(_mutex);
    return _lastRecoverQuery;
}

void FakeSyncServer::setRefusal(const std::string &eventId, const std::string &reason)
{
    std::lock_guard lock(_mutex);
    _refusals[eventId] = reason;
}

// The rule runs under _mutex, so it must not call this server's methods, which would lock it
// again. `position` counts the new events of one register from 1, across pushes.
void FakeSyncServer::refuseWhere(std::function<bool(const Json &event, int position)> rule,
                                 const std::string &reason)
{
    std::lock_guard lock(_mutex);
    _refusalRule = std::move(rule);
    _ruleReason = reason;
}

void FakeSyncServer::setInvoicingSettings(Json settings)
{
    std::lock_guard lock(_mutex);
    _invoicing = std::move(settings);
}

void FakeSyncServer::setBranchSales(const std::string &branchId, int status, Json body)
{
    std::lock_guard lock(_mutex);
    _branchSales[branchId] = {status, std::move(body)};
}

int FakeSyncServer::branchSalesRequests() const
{
    std::lock_guard lock(_mutex);
    return _branchSalesRequests;
}

void FakeSyncServer::setBranches(Json branches)
{
    std::lock_guard lock(_mutex);
    _branches = std::move(branches);
}

void FakeSyncServer::setActiveRegisters(int count)
{
    std::lock_guard lock(_mutex);
    _activeRegisters = count;
}

void FakeSyncServer::answerOrderMail(int status, Json body)
{
    std::lock_guard lock(_mutex);
    _orderMailStatus = status;
    _orderMailAnswer = std::move(body);
}

std::vector<Json> FakeSyncServer::orderMails() const
{
    std::lock_guard lock(_mutex);
    return _orderMails;
}

void FakeSyncServer::dropStreams()
{
    {
        std::lock_guard lock(_mutex);
        // An open stream remembers the number it started with and ends when the two differ. A
        // stream opened afterwards takes the new number and stays, so nothing has to be reset.
        ++_streamGeneration;
    }
    _changed.notify_all();
}

// Needs _mutex held and an event that has a payload. The sequences only grow, so an event that
// arrives late does not lower them: after receipt "A-7", a later "A-5" leaves 7.
void FakeSyncServer::noteProgressLocked(std::map<std::string, Progress> &progresses,
                                        const std::string &registerId, const Json &event)
{
    Progress &progress = progresses[registerId];
    progress.lastSequence = std::max<qint64>(progress.lastSequence, event.value("sequence", qint64(0)));
    const Json &payload = event.at("payload");
    if (payload.contains("receiptNumber") && payload["receiptNumber"].is_string()) {
        std::string prefix;
        const qint64 sequence = receiptSequence(payload["receiptNumber"].get<std::string>(), prefix);
        progress.receiptPrefix = prefix;
        progress.lastReceiptSequence = std::max(progress.lastReceiptSequence, sequence);
    }
}

// Puts an event in the log without a push. Only _logProgress learns of it, so recovery counts it
// in its register's block and pull does not. A repeated id is not looked for here, but the id is
// kept, so a later push of the same event is a duplicate.
void FakeSyncServer::addEvent(Json event)
{
    {
        std::lock_guard lock(_mutex);
        if (event.contains("registerId") && event["registerId"].is_string() && event.contains("payload")) {
            noteProgressLocked(_logProgress, event["registerId"].get<std::string>(), event);
        }
        _ids.insert(event["id"].get<std::string>());
        _events.push_back(std::move(event));
    }
    _changed.notify_all();
}

std::vector<Json> FakeSyncServer::events() const
{
    std::lock_guard lock(_mutex);
    return _events;
}

int FakeSyncServer::pushRequests() const
{
    std::lock_guard lock(_mutex);
    return _pushRequests;
}

int FakeSyncServer::pullRequests() const
{
    std::lock_guard lock(_mutex);
    return _pullRequests;
}

std::map<std::string, std::string> FakeSyncServer::lastHeaders(Stage stage) const
{
    std::lock_guard lock(_mutex);
    const auto found = _headers.find(stage);
    return found == _headers.end() ? std::map<std::string, std::string>() : found->second;
}

std::string FakeSyncServer::lastPullCursor() const
{
    std::lock_guard lock(_mutex);
    const auto found = _headers.find(Stage::pull);
    if (found == _headers.end()) {
        return {};
    }
    const auto cursor = found->second.find(":cursor");
    return cursor == found->second.end() ? std::string() : cursor->second;
}

int FakeSyncServer::openStreams() const
{
    std::lock_guard lock(_mutex);
    return _openStreams;
}

// Turns the bearer token into its register. An empty result means the 401 is already written and
// the handler must stop. Header names are put in lower case, as HTTP does not tell case apart, and
// are kept before the token is checked, so lastHeaders() also shows a refused request.
std::string FakeSyncServer::registerOf(const httplib::Request &request, httplib::Response &response,
                                       Stage stage)
{
    std::map<std::string, std::string> headers;
    for (const auto &[name, value] : request.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        headers[lower] = value;
    }
    if (request.has_param("cursor")) {
        // Kept beside the headers under a name no header can have, since a colon ends a header's
        // name.
        headers[":cursor"] = request.get_param_value("cursor");
    }
    std::lock_guard lock(_mutex);
    _headers[stage] = headers;
    const std::string authorization = headers["authorization"];
    const std::string bearer = "Bearer ";
    if (authorization.rfind(bearer, 0) == 0) {
        const auto found = _tokens.find(authorization.substr(bearer.size()));
        if (found != _tokens.end()) {
            return found->second;
        }
    }
    sendJson(response, 401, Json{{"error", "token inválido"}});
    return {};
}

// An entry for Stage::any fits every caller, but a caller that passes Stage::any is met by those
// entries alone.
bool FakeSyncServer::takeFailure(Stage stage, httplib::Response &response)
{
    std::lock_guard lock(_mutex);
    for (auto it = _failures.begin(); it != _failures.end(); ++it) {
        if (it->stage == stage || it->stage == Stage::any) {
            response.status = it->status;
            response.set_content(it->body, "text/plain; charset=utf-8");
            if (--it->times <= 0) {
                _failures.erase(it);
            }
            return true;
        }
    }
    return false;
}

void FakeSyncServer::misbehave(Stage stage, Misbehaviour how)
{
    std::lock_guard lock(_mutex);
    _misbehaviours.emplace_back(stage, how);
}

std::size_t FakeSyncServer::misbehavedBytes() const
{
    std::lock_guard lock(_mutex);
    return _misbehavedBytes;
}

// Uses the oldest entry of exactly this stage, once. Unlike with failures, Stage::any is no
// wildcard here: its entries serve the routes that pass Stage::any themselves.
bool FakeSyncServer::takeMisbehaviour(Stage stage, httplib::Response &response)
{
    Misbehaviour how = Misbehaviour::dripping;
    {
        std::lock_guard lock(_mutex);
        const auto found = std::find_if(_misbehaviours.begin(), _misbehaviours.end(),
                                        [stage](const auto &entry) { return entry.first == stage; });
        if (found == _misbehaviours.end()) {
            return false;
        }
        how = found->second;
        _misbehaviours.erase(found);
    }
    // A body that looks like the start of an answer, so that only its end is missing.
    const std::string start = stage == Stage::stream ? "data: " : "{\"events\": [";
    response.status = 200;
    if (how == Misbehaviour::cut) {
        // A length announced and never reached: however the connection ends, the answer is short.
        response.set_content_provider(std::size_t{64} * 1024, "application/octet-stream",
                                      [start](size_t offset, size_t, httplib::DataSink &sink) {
                                          return offset == 0 && sink.write(start.data(), start.size());
                                      });
        return true;
    }
    // Shared, because the provider is called once per piece and has to remember that the beginning
    // has gone out.
    auto started = std::make_shared<bool>(false);
    response.set_chunked_content_provider(
        // Not a JSON type: the server would compress it, and "x" without end compresses without end.
        stage == Stage::stream ? "text/event-stream" : "application/octet-stream",
        [this, how, start, started](size_t, httplib::DataSink &sink) {
            std::string piece;
            if (!*started) {
                *started = true;
                piece = start;
            } else if (how == Misbehaviour::endless) {
                piece.assign(std::size_t{64} * 1024, 'x');
            } else if (how == Misbehaviour::frozen) {
                // Waits for a stop alone: release() does not end a frozen answer.
                std::unique_lock lock(_mutex);
                _changed.wait(lock, [this] { return _stopping; });
                return false;
            } else {
                std::unique_lock lock(_mutex);
                if (_changed.wait_for(lock, std::chrono::milliseconds(20), [this] { return _stopping; })) {
                    return false;
                }
                // JSON allows blanks between its values, so a dripping answer stays a valid
                // beginning that is never finished. Either way a piece leaves about every 20 ms.
                piece = how == Misbehaviour::dripping ? std::string(" ") : std::string(16, 'x');
            }
            {
                std::lock_guard lock(_mutex);
                // An endless answer does not wait above, so this is where it notices a stop.
                if (_stopping) {
                    return false;
                }
                _misbehavedBytes += piece.size();
            }
            return sink.write(piece.data(), piece.size());
        },
        [](bool) {});
    return true;
}

// True only when a stop ended the wait, and the caller then drops the answer; after a release it
// is false and the request goes on as usual. The hold is taken off before waiting, so it catches
// one request and later ones pass.
bool FakeSyncServer::holdIfAsked(Stage stage, bool storing)
{
    std::unique_lock lock(_mutex);
    if (!_hold || (_hold->first != stage && _hold->first != Stage::any) || _hold->second != storing) {
        return false;
    }
    if (_answeredBeforeHold > 0) {
        --_answeredBeforeHold;
        return false;
    }
    _hold.reset();
    ++_holding;
    _changed.notify_all();
    _changed.wait(lock, [this] { return _released || _stopping; });
    --_holding;
    return _stopping;
}

// Needs _mutex held. Each event is looked up as a duplicate, then among the refusals, and only
// then stored. An id sent twice in one push is accepted once and then a duplicate, and refusing an
// event already stored has no effect.
Json FakeSyncServer::pushLocked(const Json &body, const std::string &registerId)
{
    Json accepted = Json::array();
    Json duplicates = Json::array();
    Json rejected = Json::array();
    for (const Json &event : body.at("events")) {
        const std::string id = event.at("id").get<std::string>();
        if (_ids.count(id) > 0) {
            duplicates.push_back(id);
            continue;
        }
        if (_refusals.count(id) == 0) {
            const int position = ++_pushedNew[registerId];
            if (_refusalRule && _refusalRule(event, position)) {
                // Remembered by id, so the event is refused again when resent and takes no new
                // position. If the rule refuses position 2, pushing a, b and c refuses b; b sent
                // again is still refused, and a new d has position 4.
                _refusals[id] = _ruleReason;
            }
        }
        const auto refusal = _refusals.find(id);
        if (refusal != _refusals.end()) {
            rejected.push_back(Json{{"id", id}, {"reason", refusal->second}});
            continue;
        }
        _ids.insert(id);
        _events.push_back(event);
        accepted.push_back(id);
        // _progress holds what registers pushed and feeds pull; _logProgress also covers added
        // events and feeds recovery.
        noteProgressLocked(_progress, registerId, event);
        noteProgressLocked(_logProgress, registerId, event);
    }
    return Json{{"accepted", accepted}, {"duplicates", duplicates}, {"rejected", rejected}};
}

void FakeSyncServer::answerSession(int status, std::string body)
{
    std::lock_guard lock(_mutex);
    _sessionStatus = status;
    _sessionBody = std::move(body);
}

std::vector<std::pair<std::string, std::string>> FakeSyncServer::sessionRequests() const
{
    std::lock_guard lock(_mutex);
    return _sessionRequests;
}

void FakeSyncServer::route()
{
    _server->Post("/auth/session", [this](const httplib::Request &request, httplib::Response &response) {
        std::lock_guard lock(_mutex);
        _sessionRequests.emplace_back(request.body, request.get_header_value("authorization"));
        response.status = _sessionStatus;
        response.set_content(_sessionBody, "application/json");
    });
    _server->Post("/sync/push", [this](const httplib::Request &request, httplib::Response &response) {
        const std::string registerId = registerOf(request, response, Stage::push);
        {
            std::lock_guard lock(_mutex);
            ++_pushRequests;
        }
        // The order matters: a refused token uses up no scripted failure, and a failure leaves a
        // scripted misbehaviour for a later request.
        if (registerId.empty() || takeFailure(Stage::push, response)
            || takeMisbehaviour(Stage::push, response)) {
            return;
        }
        if (holdIfAsked(Stage::push, false)) {
            dropAnswer(response);
            return;
        }
        Json reply;
        {
            std::lock_guard lock(_mutex);
            reply = pushLocked(Json::parse(request.body), registerId);
        }
        _changed.notify_all();
        // The events are stored by now. If a stop ends this hold the client gets no full answer,
        // and the same push after a restart reports those events as duplicates.
        if (holdIfAsked(Stage::push, true)) {
            dropAnswer(response);
            return;
        }
        sendJson(response, 200, reply);
    });
    _server->Get("/sync/pull", [this](const httplib::Request &request, httplib::Response &response) {
        const std::string registerId = registerOf(request, response, Stage::pull);
        {
            std::lock_guard lock(_mutex);
            ++_pullRequests;
        }
        if (registerId.empty() || takeFailure(Stage::pull, response)
            || takeMisbehaviour(Stage::pull, response)) {
            return;
        }
        if (holdIfAsked(Stage::pull, false)) {
            dropAnswer(response);
            return;
        }
        std::lock_guard lock(_mutex);
        std::size_t from = 0;
        try {
            // A cursor is an index into the log. With five events and a page size of two, no
            // cursor gives events 0 and 1 and the cursor "2"; "4" gives the last event, the cursor
            // "5" and hasMore false. Text that is no number starts from 0.
            from = std::stoul(request.get_param_value("cursor"));
        } catch (const std::exception &) {
            from = 0;
        }
        from = std::min(from, _events.size());
        const std::size_t to = std::min(_events.size(), from + static_cast<std::size_t>(_pageSize));
        Json page = Json::array();
        for (std::size_t index = from; index < to; ++index) {
            page.push_back(_events[index]);
        }
        Json reply{{"events", page}, {"cursor", std::to_string(to)}, {"hasMore", to < _events.size()}};
        const auto progress = _progress.find(registerId);
        // The block is left out until the register has pushed an event that was stored.
        if (progress != _progress.end()) {
            reply["register"] = Json{{"receiptPrefix", progress->second.receiptPrefix},
                                     {"lastReceiptSequence", progress->second.lastReceiptSequence},
                                     {"lastSequence", progress->second.lastSequence}};
        }
        sendJson(response, 200, reply);
    });
    // The business's whole log for a register rebuilding its database, with the server's record of
    // that register on every page.
    _server->Get("/sync/recover", [this](const httplib::Request &request, httplib::Response &response) {
        const std::string registerId = registerOf(request, response, Stage::recover);
        {
            std::lock_guard lock(_mutex);
            ++_recoverRequests;
            _lastRecoverQuery =
                request.target.substr(std::min(request.target.size(), request.target.find('?') + 1));
        }
        if (registerId.empty() || takeFailure(Stage::recover, response)
            || takeMisbehaviour(Stage::recover, response)) {
            return;
        }
        if (holdIfAsked(Stage::recover, false)) {
            dropAnswer(response);
            return;
        }
        std::lock_guard lock(_mutex);
        std::size_t from = 0;
        try {
            from = _repeatRecovery ? 0 : std::stoul(request.get_param_value("cursor"));
        } catch (const std::exception &) {
            from = 0;
        }
        from = std::min(from, _events.size());
        const std::size_t to = std::min(_events.size(), from + static_cast<std::size_t>(_pageSize));
        Json page = Json::array();
        for (std::size_t index = from; index < to; ++index) {
            page.push_back(_events[index]);
        }
        Json reply{{"events", page},
                   {"cursor", _repeatRecovery ? request.get_param_value("cursor") : std::to_string(to)},
                   {"hasMore", _repeatRecovery || to < _events.size()}};
        // A register the server never heard from still gets its block, with nothing in it.
        const auto progress = _logProgress.find(registerId);
        reply["register"] = progress != _logProgress.end()
                                ? Json{{"receiptPrefix", progress->second.receiptPrefix},
                                       {"lastReceiptSequence", progress->second.lastReceiptSequence},
                                       {"lastSequence", progress->second.lastSequence}}
                                : Json{{"receiptPrefix", nullptr},
                                       {"lastReceiptSequence", nullptr},
                                       {"lastSequence", nullptr}};
        sendJson(response, 200, reply);
    });
    _server->Get("/sync/stream", [this](const httplib::Request &request, httplib::Response &response) {
        if (registerOf(request, response, Stage::stream).empty() || takeFailure(Stage::stream, response)
            || takeMisbehaviour(Stage::stream, response)) {
            return;
        }
        if (holdIfAsked(Stage::stream, false)) {
            dropAnswer(response);
            return;
        }
        int generation = 0;
        {
            std::lock_guard lock(_mutex);
            generation = _streamGeneration;
        }
        // The largest value marks a stream whose hello has not gone out; 0 would not do, being the
        // size of an empty log. Shared because the provider is called again for each turn.
        auto sent = std::make_shared<std::size_t>(std::numeric_limits<std::size_t>::max());
        auto lastWrite =
            std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
        response.set_header("cache-control", "no-cache");
        response.set_chunked_content_provider(
            "text/event-stream",
            [this, generation, sent, lastWrite](size_t, httplib::DataSink &sink) {
                std::unique_lock lock(_mutex);
                if (*sent == std::numeric_limits<std::size_t>::max()) {
                    ++_openStreams;
                    *sent = _events.size();
                    const std::string hello = "event: hello\ndata: "
                                              + Json{{"activeRegistersInBranch", _activeRegisters},
                                                     {"cursor", std::to_string(_events.size())}}
                                                    .dump()
                                              + "\n\n";
                    // Unlocked before writing: a client that reads slowly would otherwise hold up
                    // every handler that needs _mutex.
                    lock.unlock();
                    return sink.write(hello.data(), hello.size());
                }
                // Wakes early for a stop, a drop or a grown log, and otherwise after 200 ms to see
                // whether a comment line is due.
                _changed.wait_for(lock, std::chrono::milliseconds(200), [&] {
                    return _stopping || _streamGeneration != generation || _events.size() != *sent;
                });
                if (_stopping || _streamGeneration != generation) {
                    --_openStreams;
                    return false;
                }
                if (_events.size() == *sent) {
                    // A comment line now and then, as a real server keeps its streams alive; it
                    // also ends the handler of a client that went away, which only a write shows.
                    const auto now = std::chrono::steady_clock::now();
                    if (_heartbeat.count() > 0 && now - *lastWrite >= _heartbeat) {
                        *lastWrite = now;
                        lock.unlock();
                        static const std::string ping = ": ping\n\n";
                        return sink.write(ping.data(), ping.size());
                    }
                    return true;
                }
                *sent = _events.size();
                *lastWrite = std::chrono::steady_clock::now();
                // Says only how far the log reaches; the events themselves come by pull. Events
                // that arrive together make one message: with 3 already told, two more give a
                // single cursor "5".
                const std::string changed =
                    "event: changed\ndata: " + Json{{"cursor", std::to_string(*sent)}}.dump() + "\n\n";
                lock.unlock();
                return sink.write(changed.data(), changed.size());
            },
            [this](bool) {});
    });
    _server->Get("/sync/branches", [this](const httplib::Request &request, httplib::Response &response) {
        if (registerOf(request, response, Stage::any).empty() || takeFailure(Stage::any, response)
            || takeMisbehaviour(Stage::any, response)) {
            return;
        }
        std::lock_guard lock(_mutex);
        sendJson(response, 200, Json{{"branches", _branches}});
    });
    _server->Get("/sync/branch-sales", [this](const httplib::Request &request, httplib::Response &response) {
        if (registerOf(request, response, Stage::any).empty()) {
            return;
        }
        std::lock_guard lock(_mutex);
        // Scripted failures are not looked at on this route: an error comes from the status given
        // to setBranchSales(). A request with a refused token is not counted.
        ++_branchSalesRequests;
        const auto found = _branchSales.find(request.get_param_value("branchId"));
        if (found == _branchSales.end()) {
            sendJson(response, 200, Json{{"sales", Json::array()}});
            return;
        }
        sendJson(response, found->second.first, found->second.second);
    });
    _server->Get("/invoicing/register-settings",
                 [this](const httplib::Request &request, httplib::Response &response) {
                     if (registerOf(request, response, Stage::any).empty()
                         || takeFailure(Stage::any, response) || takeMisbehaviour(Stage::any, response)) {
                         return;
                     }
                     std::lock_guard lock(_mutex);
                     if (_invoicing.is_null()) {
                         sendJson(response, 404, Json{{"error", "sin ajustes de facturación"}});
                         return;
                     }
                     sendJson(response, 200, _invoicing);
                 });
    _server->Post("/sync/purchase-orders/email",
                  [this](const httplib::Request &request, httplib::Response &response) {
                      if (registerOf(request, response, Stage::any).empty()) {
                          return;
                      }
                      std::lock_guard lock(_mutex);
                      // Recorded whatever status is answered; a body that does not parse is kept
                      // as a discarded value instead of throwing.
                      _orderMails.push_back(Json::parse(request.body, nullptr, false));
                      sendJson(response, _orderMailStatus, _orderMailAnswer);
                  });
    routeIntelligence();
    _server->Get("/sync/peers", [this](const httplib::Request &request, httplib::Response &response) {
        if (registerOf(request, response, Stage::any).empty() || takeFailure(Stage::any, response)
            || takeMisbehaviour(Stage::any, response)) {
            return;
        }
        std::lock_guard lock(_mutex);
        sendJson(response, 200, Json{{"activeRegistersInBranch", _activeRegisters}});
    });
}
