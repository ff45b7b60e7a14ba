#pragma once

#include "domain/base/json.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The business's server on 127.0.0.1 with a port of the system's choosing: it stores pushed
// events once each (by id), serves them by integer cursor, streams "hello" and "changed", lists
// branches and peers, and can be told to fail or to misbehave. It may be stopped and started
// again on the same port with its events kept, like a server that was killed and came back.
class FakeSyncServer final
{
public:
    enum class Stage { push, pull, stream, recover, any };
    // Answers of a broken or hostile server: a 200 whose body never ends.
    enum class Misbehaviour {
        // One byte every 20 ms, never a line break.
        dripping,
        // As fast as the connection takes it, never a line break: one endless line.
        endless,
        // A short piece without a line break every 20 ms.
        lineless,
        // The start of the answer, then nothing more while the connection stays open: a server
        // frozen half way through a page.
        frozen,
        // The start of the answer, then the connection closes: a server that died half way
        // through a page.
        cut,
    };

    FakeSyncServer();
    ~FakeSyncServer();
    FakeSyncServer(const FakeSyncServer &) = delete;
    FakeSyncServer &operator=(const FakeSyncServer &) = delete;

    // Listening from construction; starts again after a stop, on the same port.
    void start();
    // Ends every connection; held requests are dropped without an answer.
    void stop();
    QString base() const;
    int port() const { return _port; }
    // Listens on that port from now on (a stopped server comes back on it).
    void listenOn(int port);
    // Routes of another fake served on this same port from the next start (the services of the
    // business's server share its address).
    void addRoutes(std::function<void(httplib::Server &)> routes);

    // A token the server accepts, and the register it belongs to.
    void addToken(const std::string &token, const std::string &registerId);

    // The next `times` requests of the stage get this status and body.
    void failWith(Stage stage, int status, const std::string &body, int times = 1);
    // The next request of the stage gets this endless answer (until the client hangs up or the
    // server stops); a push stores nothing.
    void misbehave(Stage stage, Misbehaviour how);
    // Bytes sent so far in misbehaving answers.
    std::size_t misbehavedBytes() const;
    // The next request of the stage, after `answered` more of them have had their answer, waits
    // until released (or the server stops). With `afterStoring`, a push stores its events first.
    void hang(Stage stage, bool afterStoring = false, int answered = 0);
    void release();
    // True while a request is held.
    bool isHolding() const;
    // Pull and recovery pages hold at most this many events.
    void setPageSize(int size);
    // The recovery endpoint answers every cursor with its first page and "hasMore" true, forever.
    void repeatRecoveryPages();
    int recoverRequests() const;
    std::string lastRecoverQuery() const;
    void setRefusal(const std::string &eventId, const std::string &reason);
    // Refuses for good, as `setRefusal` does, every event not yet stored that the rule picks when
    // it first arrives: the rule gets the event and its 1-based place among the new events its
    // register pushed to this server.
    void refuseWhere(std::function<bool(const Json &event, int position)> rule, const std::string &reason);
    void setBranches(Json branches);
    // The reply to GET /sync/branch-sales for one branch: its status and body.
    void setBranchSales(const std::string &branchId, int status, Json body);
    int branchSalesRequests() const;
    void setActiveRegisters(int count);
    // The answer of GET /invoicing/register-settings; 404 until one is set.
    void setInvoicingSettings(Json settings);
    // POST /sync/purchase-orders/email, sent by a register with a known token, answers this; by
    // default 200 with {}. The bodies it was sent, in order.
    void answerOrderMail(int status, Json body);
    std::vector<Json> orderMails() const;
    // The open event streams end.
    void dropStreams();
    // Idle streams get a comment line this often (never by default: tests of a silent server
    // rely on the silence).
    void keepStreamsAlive(std::chrono::milliseconds every);
    // Adds an event as if another register had pushed it.
    void addEvent(Json event);

    // The sales-intelligence endpoints. GET /sync/intelligence answers this object; 404 until set.
    void setIntelligence(Json reply);
    // GET /sync/intelligence/history serves these events after the one whose id is "after", the
    // page size at a time (the whole list for an empty "after"), with "hasMore".
    void setHistory(std::vector<Json> events);
    // PUT /sync/intelligence/autonomy answers this; by default 200 with {"access": {"autoApprove":
    // {"promotions": on, "orders": on}}}.
    void answerAutonomy(int status, Json body);
    // The `nth` next request (1 for the next one) of that intelligence path, query aside, gets `status`.
    void failIntelligence(const std::string &path, int status, int nth = 1);
    // The next request of that intelligence path, query aside, is logged and then waits until
    // `release` (or the server stops) before it is answered.
    void holdIntelligence(const std::string &path);
    struct IntelligenceRequest
    {
        std::string method;
        // The path with its query.
        std::string target;
        // Null for a request without a body; the text itself when it is no JSON.
        Json body;
        // The body as it arrived, for readers other than ours.
        std::string raw;
    };
    // Every request the intelligence endpoints received, in order.
    std::vector<IntelligenceRequest> intelligenceRequests() const;
    // The bodies posted to one intelligence path, in order.
    std::vector<Json> intelligenceBodies(const std::string &path) const;

    std::vector<Json> events() const;
    int pushRequests() const;
    int pullRequests() const;
    // The answer of POST /auth/session (the owner signing in), and the bodies it was sent, in order,
    // with the authorization header each came with.
    void answerSession(int status, std::string body);
    std::vector<std::pair<std::string, std::string>> sessionRequests() const;
    // Headers of the last request of the stage (lower-case names).
    std::map<std::string, std::string> lastHeaders(Stage stage) const;
    std::string lastPullCursor() const;
    int openStreams() const;

private:
    struct Failure
    {
        Stage stage;
        int status;
        std::string body;
        int times;
    };
    struct Progress
    {
        std::string receiptPrefix;
        qint64 lastReceiptSequence = 0;
        qint64 lastSequence = 0;
    };

    void route();
    void routeIntelligence();
    // Logs the request; true when the server answered it already (a bad token or a failure asked for).
    bool takeIntelligence(const httplib::Request &request, httplib::Response &response);
    // The register of the request's token; empty (and a 401 answer) when the token is unknown.
    std::string registerOf(const httplib::Request &request, httplib::Response &response, Stage stage);
    bool takeFailure(Stage stage, httplib::Response &response);
    bool takeMisbehaviour(Stage stage, httplib::Response &response);
    bool holdIfAsked(Stage stage, bool storing);
    Json pushLocked(const Json &body, const std::string &registerId);
    // The server's record of how far a register's log and receipts go.
    void noteProgressLocked(std::map<std::string, Progress> &progresses, const std::string &registerId,
                            const Json &event);

    std::unique_ptr<httplib::Server> _server;
    std::vector<std::function<void(httplib::Server &)>> _extraRoutes;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::map<std::string, std::string> _tokens;
    std::vector<Json> _events;
    std::set<std::string> _ids;
    // What the registers pushed, as pulls report it back to them.
    std::map<std::string, Progress> _progress;
    // How far each register's events in the log go, pushed or added: the recovery's register block.
    std::map<std::string, Progress> _logProgress;
    std::map<std::string, std::string> _refusals;
    std::function<bool(const Json &, int)> _refusalRule;
    std::string _ruleReason;
    // Per register: how many new events it pushed, refused ones included.
    std::map<std::string, int> _pushedNew;
    std::vector<Failure> _failures;
    std::vector<std::pair<Stage, Misbehaviour>> _misbehaviours;
    std::size_t _misbehavedBytes = 0;
    std::map<Stage, std::map<std::string, std::string>> _headers;
    Json _branches = Json::array();
    std::map<std::string, std::pair<int, Json>> _branchSales;
    int _branchSalesRequests = 0;
    Json _invoicing{};
    int _activeRegisters = 1;
    int _orderMailStatus = 200;
    Json _orderMailAnswer = Json::object();
    std::vector<Json> _orderMails;
    int _pageSize = 500;
    int _pushRequests = 0;
    int _pullRequests = 0;
    int _recoverRequests = 0;
    bool _repeatRecovery = false;
    std::string _lastRecoverQuery;
    int _sessionStatus = 401;
    std::string _sessionBody = R"({"error":"sin cuenta"})";
    std::vector<std::pair<std::string, std::string>> _sessionRequests;
    Json _intelligence{};
    std::vector<Json> _history;
    int _autonomyStatus = 200;
    Json _autonomyBody{};
    std::vector<IntelligenceRequest> _intelligenceRequests;
    // Per path: the number of requests still to pass before the failure, and its status.
    std::map<std::string, std::pair<int, int>> _intelligenceFailures;
    // The intelligence path whose next request is held; empty for none.
    std::string _heldIntelligence;
    std::chrono::milliseconds _heartbeat{0};
    int _openStreams = 0;
    int _streamGeneration = 0;
    bool _stopping = false;
    // A requested hold: the stage, and whether a push stores before holding.
    std::optional<std::pair<Stage, bool>> _hold;
    int _answeredBeforeHold = 0;
    int _holding = 0;
    bool _released = false;
};
