/*
 * Answers the services endpoints from a catalogue, a quote and a map of operations held in memory.
 * Each request first goes through scripted(), which may answer or hang it; otherwise the handler
 * gives the usual answer, and for submits and status checks answerFor() moves the operation one
 * status on. The test's thread and the server's threads share these members under _mutex. That
 * mutex is not recursive: scripted() takes it itself, so a handler locks only after that call.
 */
#include "support/fake_services_server.h"

#include <httplib.h>
#include <utility>

namespace {

// The catalogue's entry of that code, or an empty object.
Json productOf(const Json &catalog, const std::string &code)
{
    // A catalogue without a products array gives no match, so operations work before any catalogue
    // is set.
    if (catalog.contains("products") && catalog["products"].is_array()) {
        for (const Json &product : catalog["products"]) {
            if (product.value("code", "") == code) {
                return product;
            }
        }
    }
    return Json::object();
}

// Answers as a provider does: with the product's name and carrier as its catalogue gives them.
Json operationFrom(const Json &body, const std::string &kind, const Json &catalog)
{
    const std::string code = body.value("productCode", "");
    const Json product = productOf(catalog, code);
    Json operation = Json::object();
    operation["id"] = body.value("id", "");
    operation["kind"] = kind;
    operation["status"] = "unconfirmed";
    operation["provider"] = "Proveedora Sur";
    operation["productCode"] = code;
    operation["productName"] = product.value("name", code);
    operation["carrier"] = product.value("carrier", "");
    // A phone in the body wins over a reference; with neither, the reference is empty text.
    operation["reference"] = body.contains("phone") ? body["phone"] : body.value("reference", Json(""));
    operation["amount"] = body.value("amount", Json(0));
    operation["customerFee"] = body.value("customerFee", Json(0));
    operation["commission"] = 150;
    return operation;
}

} // namespace

FakeServicesServer::FakeServicesServer()
{
    routeOn(_http.server());
    _http.start();
}

void FakeServicesServer::setCatalog(Json catalog)
{
    const std::lock_guard lock(_mutex);
    _catalog = std::move(catalog);
}

void FakeServicesServer::setQuote(Json quote)
{
    const std::lock_guard lock(_mutex);
    _quote = std::move(quote);
}

void FakeServicesServer::answerNext(int status, std::string body)
{
    const std::lock_guard lock(_mutex);
    _script.push_back({false, false, status, std::move(body)});
}

void FakeServicesServer::hangNext(bool thenAnswer)
{
    const std::lock_guard lock(_mutex);
    _script.push_back({true, thenAnswer, 0, {}});
}

// The statuses wait until a submit brings an id not stored yet; a repeated id leaves them in
// place. A second call before that replaces the list.
void FakeServicesServer::scriptNextOperation(std::vector<std::string> statuses)
{
    const std::lock_guard lock(_mutex);
    _nextStatuses = std::deque<std::string>(statuses.begin(), statuses.end());
}

std::vector<Json> FakeServicesServer::submits() const
{
    const std::lock_guard lock(_mutex);
    return _submits;
}

int FakeServicesServer::statusChecks() const
{
    const std::lock_guard lock(_mutex);
    return _checks;
}

int FakeServicesServer::storedOperations() const
{
    const std::lock_guard lock(_mutex);
    return static_cast<int>(_operations.size());
}

// Takes the front entry off the script before acting on it, so one entry serves one request, and a
// hang waits outside the lock. True means the response is complete and the handler must stop;
// false means it answers as usual.
bool FakeServicesServer::scripted(httplib::Response &response)
{
    Scripted next;
    {
        const std::lock_guard lock(_mutex);
        if (_script.empty()) {
            return false;
        }
        next = _script.front();
        _script.pop_front();
    }
    if (next.hang) {
        _http.holdUntilReleased();
        if (next.thenAnswer) {
            return false;
        }
        response.status = 503;
        return true;
    }
    response.status = next.status;
    const bool html = next.body.rfind("<", 0) == 0;
    response.set_content(next.body, html ? "text/html" : "application/json");
    return true;
}

// Needs _mutex held by the caller. Each call uses up one status until a single one is left: with
// "pending" and "approved", the first answer says pending, the second and all later ones approved.
Json FakeServicesServer::answerFor(const std::string &id)
{
    Json &operation = _operations[id];
    std::deque<std::string> &statuses = _statuses[id];
    const std::string status = statuses.empty() ? std::string("approved") : statuses.front();
    if (statuses.size() > 1) {
        statuses.pop_front();
    }
    operation["status"] = status;
    if (status == "approved") {
        operation["authorizationCode"] = "AUT-" + id.substr(id.size() - 6);
        if (operation["kind"] == "pin") {
            operation["pinCode"] = "8841-2290-7713";
        }
    }
    return operation;
}

void FakeServicesServer::routeOn(httplib::Server &server)
{
    server.Get("/services/catalog", [this](const httplib::Request &, httplib::Response &response) {
        if (scripted(response)) {
            return;
        }
        const std::lock_guard lock(_mutex);
        response.set_content(dumpJson(_catalog), "application/json");
    });
    server.Post("/bill-payments/quote", [this](const httplib::Request &, httplib::Response &response) {
        if (scripted(response)) {
            return;
        }
        const std::lock_guard lock(_mutex);
        response.set_content(dumpJson(_quote), "application/json");
    });
    for (const auto &[path, kind] : std::vector<std::pair<std::string, std::string>>{
             {"/topups", "topup"}, {"/bill-payments", "bill_payment"}, {"/pins", "pin"}}) {
        // The kind is captured by value because the list of pairs ends with the loop, while the
        // handler is called long after it.
        server.Post(path, [this, kind](const httplib::Request &request, httplib::Response &response) {
            const Json body = parseJson(request.body);
            {
                const std::lock_guard lock(_mutex);
                // Recorded before the script is looked at, so submits() also holds a body whose
                // request was hung or answered with an error and not stored.
                _submits.push_back(body);
            }
            if (scripted(response)) {
                return;
            }
            const std::lock_guard lock(_mutex);
            const std::string id = body.value("id", "");
            // A known id keeps its first operation: sending a submit again stores nothing new, yet
            // it still moves the status on through answerFor().
            if (!_operations.contains(id)) {
                _operations[id] = operationFrom(body, kind, _catalog);
                _statuses[id] = std::exchange(_nextStatuses, {});
            }
            response.set_content(dumpJson(answerFor(id)), "application/json");
        });
        server.Get(path + "/([0-9A-Z]+)",
                   [this](const httplib::Request &request, httplib::Response &response) {
                       {
                           const std::lock_guard lock(_mutex);
                           // Counted before anything can answer, so hung and 404 checks count too.
                           ++_checks;
                       }
                       if (scripted(response)) {
                           return;
                       }
                       const std::lock_guard lock(_mutex);
                       const std::string id = request.matches[1];
                       if (!_operations.contains(id)) {
                           response.status = 404;
                           response.set_content(R"({"error":"no existe"})", "application/json");
                           return;
                       }
                       response.set_content(dumpJson(answerFor(id)), "application/json");
                   });
    }
}
