/*
 * Checks MercadoPagoPointTerminal over real local HTTP, then SimulatedTerminal with no server at
 * all. TerminalEndpoints records each request that reaches its routes and replies with the next
 * entry of its script, so a test fills the script in the order in which its calls will use it up.
 * The tests then compare the JSON sent, the charge read back, or the type and text of the
 * exception. Time-outs come from fake timers, which a test advances itself.
 */
#include "data/terminal/mercado_pago_point_terminal.h"

#include "data/terminal/simulated_terminal.h"
#include "domain/base/errors.h"
#include "domain/terminal/terminal_errors.h"
#include "support/fake_timers.h"
#include "support/local_http_server.h"
#include "support/wait_for_task.h"

#include <QCoreApplication>

#include <deque>
#include <gtest/gtest.h>
#include <set>

namespace {

// One reply of the script. The content type is JSON unless given, as the plain-text 400 does to
// show that such a body becomes the message as it is.
struct Scripted
{
    int status;
    std::string body;
    std::string contentType = "application/json";
};

// The business's terminal endpoints, answering from a script; only the register's token passes.
class TerminalEndpoints
{
public:
    // The shared test server closes each connection after one answer; a test of connection reuse
    // lets it keep one open for a few.
    explicit TerminalEndpoints(int requestsPerConnection = 1)
    {
        server.server().set_keep_alive_max_count(static_cast<std::size_t>(requestsPerConnection));
        const auto answer = [this](const httplib::Request &request, httplib::Response &response) {
            // The server runs this handler on its own threads; the lock keeps two requests from
            // taking the same script entry or mixing their records.
            std::lock_guard lock(mutex);
            requests.push_back(request.method + " " + request.path);
            bodies.push_back(request.body);
            clientPorts.insert(request.remote_port);
            // A request with another token is still recorded, but it gets an empty 401 and uses up
            // no script entry.
            if (request.get_header_value("authorization") != "Bearer tok-1") {
                response.status = 401;
                return;
            }
            if (hang) {
                // Cleared first, so that one request hangs and the next is answered normally.
                hang = false;
                // The mutex is let go while this request is held, so that others can be answered
                // meanwhile. It must be taken again before returning, because the lock_guard
                // unlocks it at the end of the scope.
                mutex.unlock();
                server.holdUntilReleased();
                mutex.lock();
                return;
            }
            // An empty script answers 200 with {}, which suits calls whose reply does not matter,
            // such as simulate. The entry is copied because pop_front destroys the original.
            const Scripted next = script.empty() ? Scripted{200, "{}"} : script.front();
            if (!script.empty()) {
                script.pop_front();
            }
            response.status = next.status;
            response.set_content(next.body, next.contentType);
        };
        server.server().Post(R"(/payments/terminal/.*)", answer);
        server.server().Get(R"(/payments/terminal/.*)", answer);
        server.start();
    }

    LocalHttpServer server;
    std::mutex mutex;
    std::deque<Scripted> script;
    std::vector<std::string> requests, bodies;
    // A client connection has its own port, so the size of this set tells how many connections
    // were used, however many requests they carried.
    std::set<int> clientPorts;
    bool hang = false;
};

class MercadoPagoPointTerminalTest : public testing::Test
{
protected:
    TerminalEndpoints endpoints;
    FakeTimerFactory timers;
    // The terminal id and the print flag given here are expected in the body of each charge sent.
    // The base address exists only once endpoints has started its server, so endpoints comes
    // first.
    MercadoPagoPointTerminal terminal{SyncServerAddress::parse(endpoints.server.base()), "tok-1",
                                      "N950__SBX1", true, timers};
};

// Gives the user message of the expected Failure. An exception of another type passes through and
// fails the test, and a task that succeeds gives "(sin falla)", which no test expects.
template <typename Failure, typename T> QString failureOf(QCoro::Task<T> &&task)
{
    try {
        waitForTask(std::move(task));
    } catch (const Failure &failure) {
        return failure.userMessage();
    }
    return QStringLiteral("(sin falla)");
}

} // namespace

TEST_F(MercadoPagoPointTerminalTest, sendsTheChargeWithTheTerminalSettings)
{
    endpoints.script = {{200, R"({"chargeId":"A/1","amount":12345,"status":"pending","orderId":"O1"})"}};
    const TerminalCharge charge = waitForTask(terminal.send({"A/1", 12345, std::nullopt}));
    EXPECT_EQ(charge.orderId, QStringLiteral("O1"));
    // Compared as text, so the order of the keys counts too. The charge has no description, and
    // the key is left out instead of being sent as null.
    EXPECT_EQ(endpoints.bodies.back(),
              R"({"chargeId":"A/1","amount":12345,"terminalId":"N950__SBX1","printOnTerminal":true})");
    endpoints.script = {{200, R"({"chargeId":"A/1","amount":12345,"status":"approved"})"}};
    EXPECT_EQ(waitForTask(terminal.query("A/1"))->status, TerminalChargeStatus::approved);
    // The slash stays inside one path segment (the server sees it decoded).
    EXPECT_EQ(endpoints.requests.back(), "GET /payments/terminal/charges/A/1");
}

TEST(MercadoPagoPointTerminalConnection, aChargeItsQueryAndItsCancelShareOneConnection)
{
    // Five requests per connection is more than the three made here, so the server does not close
    // it in between and a second port could only come from the client.
    TerminalEndpoints endpoints(5);
    FakeTimerFactory timers;
    {
        MercadoPagoPointTerminal terminal{SyncServerAddress::parse(endpoints.server.base()), "tok-1", "",
                                          false, timers};
        endpoints.script = {{200, R"({"chargeId":"B","amount":1,"status":"pending"})"},
                            {200, R"({"chargeId":"B","amount":1,"status":"pending"})"},
                            {200, R"({"chargeId":"B","amount":1,"status":"canceled"})"}};
        waitForTask(terminal.send({"B", 1, std::nullopt}));
        waitForTask(terminal.query("B"));
        EXPECT_EQ(waitForTask(terminal.cancel("B")).status, TerminalChargeStatus::canceled);
    }
    // The terminal's network manager goes at the next turn of the event loop, closing its
    // connection, so the server is not left waiting on it at its end.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(endpoints.requests.size(), 3U);
    EXPECT_EQ(endpoints.clientPorts.size(), 1U);
}

TEST_F(MercadoPagoPointTerminalTest, judgesEveryAnswer)
{
    // Used up in order by the five calls below. A 503 is unreachable, so the charge may be tried
    // again; a 400 or 409 is a final error with the server's text. A 404 is an error for a query
    // unless it says neverSent, which gives an empty result.
    endpoints.script = {{503, ""},
                        {400, "monto inválido", "text/plain"},
                        {409, R"({"error":"ya terminó"})"},
                        {404, R"({"error":"no existe"})"},
                        {404, R"({"neverSent":true})"}};
    EXPECT_EQ(failureOf<TerminalUnreachable>(terminal.send({"A", 1, "Venta"})),
              QStringLiteral("El servidor respondió 503."));
    EXPECT_EQ(failureOf<TerminalError>(terminal.send({"A", 1, "Venta"})), QStringLiteral("monto inválido"));
    EXPECT_EQ(failureOf<TerminalError>(terminal.cancel("A")), QStringLiteral("ya terminó"));
    EXPECT_EQ(failureOf<TerminalError>(terminal.query("A")), QStringLiteral("no existe"));
    EXPECT_FALSE(waitForTask(terminal.query("A")));

    // The charge inside the 409 is what turns the plain error above into TerminalCancelRefused, so
    // that the caller learns how the charge really ended.
    endpoints.script = {
        {409, R"({"error":"Ya se aprobó.","charge":{"chargeId":"A","amount":1,"status":"approved"}})"}};
    try {
        waitForTask(terminal.cancel("A"));
        FAIL() << "a refused cancel passed";
    } catch (const TerminalCancelRefused &refused) {
        EXPECT_EQ(refused.userMessage(), QStringLiteral("Ya se aprobó."));
        EXPECT_EQ(refused.charge().status, TerminalChargeStatus::approved);
    }
    EXPECT_THROW(waitForTask(terminal.simulate("A", TerminalChargeStatus::refunded)), ArgumentError);
    const auto before = endpoints.requests.size();
    // The script is empty by now, so this gets the default reply. Approved travels as "processed",
    // and refunded is refused above as an argument that cannot be simulated.
    waitForTask(terminal.simulate("A", TerminalChargeStatus::approved));
    EXPECT_EQ(endpoints.bodies.back(), R"({"status":"processed"})");
    EXPECT_EQ(endpoints.requests.size(), before + 1);
}

TEST_F(MercadoPagoPointTerminalTest, noAnswerIsUnreachable)
{
    MercadoPagoPointTerminal stranger{SyncServerAddress::parse(endpoints.server.base()), "tok-otro", "",
                                      false, timers};
    EXPECT_EQ(failureOf<TerminalError>(stranger.query("A")), QStringLiteral("El servidor respondió 401."));

    // A server is started just to learn a free port and is gone at the end of the block, so that
    // the connection is refused there.
    int closedPort = 0;
    {
        LocalHttpServer gone;
        gone.start();
        closedPort = gone.port();
    }
    MercadoPagoPointTerminal refused{
        SyncServerAddress::parse(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)), "tok-1", "", false,
        timers};
    // Only the start is compared, as the rest is the network layer's own text.
    EXPECT_TRUE(failureOf<TerminalUnreachable>(refused.query("A"))
                    .startsWith(QStringLiteral("Sin conexión con el servidor: ")));

    endpoints.hang = true;
    auto waiting = terminal.query("A");
    // The request leaves only while Qt's events are processed. Waiting until the server holds it
    // makes sure that the time-out below strikes a request already under way.
    while (!endpoints.server.isHolding()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    timers.advance(std::chrono::seconds(20));
    EXPECT_EQ(failureOf<TerminalUnreachable>(std::move(waiting)),
              QStringLiteral("El servidor no respondió a tiempo."));
    // Lets the held handler return, so that its thread can end with the server.
    endpoints.server.release();
}

TEST(SimulatedTerminal, approvesAtTheSecondQuery)
{
    SimulatedTerminal terminal;
    EXPECT_EQ(waitForTask(terminal.send({"X", 500, "Venta"})).orderId, QStringLiteral("SIM-1"));
    EXPECT_EQ(waitForTask(terminal.query("X"))->status, TerminalChargeStatus::pending);
    // The first query still says pending and the second approves. The payment id is built from the
    // order id: SIM-1 gives SIMPAY-SIM-1.
    const TerminalCharge approved = *waitForTask(terminal.query("X"));
    EXPECT_EQ(approved.status, TerminalChargeStatus::approved);
    EXPECT_EQ(approved.reference(), QStringLiteral("aut:100001 pago:SIMPAY-SIM-1"));
    EXPECT_EQ(approved.last4, QStringLiteral("4242"));
    EXPECT_EQ(approved.installments, 1);
    // Sending the same id and amount again returns the stored charge, approved by now, even though
    // the description differs. Another amount, 501 against 500, is refused.
    EXPECT_EQ(waitForTask(terminal.send({"X", 500, std::nullopt})), approved);
    EXPECT_EQ(failureOf<TerminalError>(terminal.send({"X", 501, std::nullopt})),
              QStringLiteral("Ese chargeId ya se usó para otro monto."));
    // An unknown charge is an empty answer to a query but an error for a cancel.
    EXPECT_FALSE(waitForTask(terminal.query("nunca")));
    EXPECT_EQ(failureOf<TerminalError>(terminal.cancel("nunca")), QStringLiteral("No existe ese cobro."));

    waitForTask(terminal.send({"Y", 100, std::nullopt}));
    EXPECT_EQ(waitForTask(terminal.cancel("Y")).status, TerminalChargeStatus::canceled);
    try {
        waitForTask(terminal.cancel("Y"));
        FAIL() << "a finished charge was canceled";
    } catch (const TerminalCancelRefused &refused) {
        EXPECT_EQ(refused.userMessage(), QStringLiteral("El cobro ya terminó."));
        EXPECT_EQ(refused.charge().status, TerminalChargeStatus::canceled);
    }
    waitForTask(terminal.send({"Z", 100, std::nullopt}));
    // A simulated end is seen at the very next query, without the pending one that X had first.
    waitForTask(terminal.simulate("Z", TerminalChargeStatus::declined));
    const TerminalCharge declined = *waitForTask(terminal.query("Z"));
    EXPECT_EQ(declined.status, TerminalChargeStatus::declined);
    EXPECT_FALSE(declined.authorization);
    EXPECT_EQ(SimulatedTerminal().providerName(), QStringLiteral("Terminal simulada"));
}
