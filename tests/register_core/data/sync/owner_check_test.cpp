/*
 * Checks that the panel sign-in accepts an owner or administrator of the register's own business,
 * and that a refusal or failure comes back as a message in Spanish. The verification yields no
 * message when the account is accepted and the text to show otherwise. The sign-in tests use local
 * servers and a fake timer factory, so a time-out comes from moving fake time forward. The other
 * tests cover the HTTP exchange, where a timed-out request must not wake its waiter too early, and
 * the words chosen for each kind of cloud failure.
 */
#include "data/sync/owner_check.h"

#include "data/backup/backup_files.h"
#include "data/sync/sync_errors.h"
#include "data/sync/sync_network_error.h"
#include "net/http_exchange.h"
#include "net/network_errors.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/wait_for_task.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs one verification to its end against the given answer. The check is made for the business
// org, so an accepted body has to name it. The timers are local and never advanced, so no time-out
// of theirs ends the request.
std::optional<QString> verifyAgainst(FakeSyncServer &server, int status, const std::string &body,
                                     const QString &email = QStringLiteral("dueña@tienda.mx"),
                                     const QString &password = QStringLiteral("clave"))
{
    server.answerSession(status, body);
    FakeTimerFactory timers;
    PanelOwnerCheck check(server.base(), QStringLiteral("org"), timers);
    return waitForTask(check.verify(email, password));
}

// What the owner of a request sees when its wait for the head ends.
struct WokenAfterTimeout
{
    bool replyFinishedSignalled = false;
    // Empty until the waiter resumes, so it tells the test both that the waiter has run and what
    // the flag above was at that moment.
    std::optional<bool> signalledBeforeWaking;
};

// Waits for the head, then drops the network manager as the owner of a finished request does (a
// sign-in's requests live in the coroutine that made them).
QCoro::Task<> awaitHeadThenDropTheNetwork(HttpExchange *exchange,
                                          std::unique_ptr<QNetworkAccessManager> *network,
                                          WokenAfterTimeout *seen)
{
    // The coroutine works through raw pointers, so the exchange, the network's owner and the
    // record must all outlive it; the test keeps them as locals.
    try {
        co_await exchange->head();
    } catch (const NetworkError &) {
        // The time-out: what matters is where the wait was woken.
    }
    // Copied before the reset below, which destroys the manager together with the replies it owns.
    seen->signalledBeforeWaking = seen->replyFinishedSignalled;
    network->reset();
}

} // namespace

TEST(PanelOwnerCheck, onlyAnOwnerOrAdministratorOfThisBusinessAuthorises)
{
    struct Row
    {
        const char *name;
        int status;
        const char *body;
        // Absent means the account is accepted; otherwise this is the exact text expected.
        std::optional<const char *> message;
    };
    // Both fields of a 200 count: an owner of otra is refused for the business, a gerente of org
    // for the role, and a missing field is treated like a wrong one. An array or an HTML body ends
    // in a message too, not in an exception.
    const Row rows[] = {
        {"owner", 200, R"({"organizationId":"org","role":"owner","token":"t"})", std::nullopt},
        {"admin", 200, R"({"organizationId":"org","role":"admin"})", std::nullopt},
        {"no role", 200, R"({"organizationId":"org"})",
         "Se necesita la cuenta del dueño o de un administrador."},
        {"another role", 200, R"({"organizationId":"org","role":"gerente"})",
         "Se necesita la cuenta del dueño o de un administrador."},
        {"cashier", 200, R"({"organizationId":"org","role":"cashier"})",
         "Se necesita la cuenta del dueño o de un administrador."},
        {"another business", 200, R"({"organizationId":"otra","role":"owner"})",
         "Esa cuenta es de otro negocio."},
        {"no business", 200, R"({"role":"owner"})", "Esa cuenta es de otro negocio."},
        {"a 200 that is not an object", 200, R"(["owner"])",
         "El servidor respondió algo que no se entiende. Intenta de nuevo."},
        {"a 200 that is not JSON", 200, "<html>",
         "El servidor respondió algo que no se entiende. Intenta de nuevo."},
        {"wrong password", 401, R"({"error":"no"})", "Correo o contraseña incorrectos."},
        {"throttled", 429, "{}", "Demasiados intentos. Espera un minuto."},
        {"server error", 500, "{}", "El servidor respondió 500."},
    };
    FakeSyncServer server;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<QString> message = verifyAgainst(server, row.status, row.body);
        if (row.message) {
            // The expected texts are UTF-8 literals with accents, so they are decoded before the
            // comparison.
            EXPECT_EQ(message, QString::fromUtf8(*row.message));
        } else {
            EXPECT_EQ(message, std::nullopt);
        }
    }
}

TEST(PanelOwnerCheck, sendsTheEmailTrimmedAndThePasswordAsTypedWithoutARegisterToken)
{
    FakeSyncServer server;
    verifyAgainst(server, 401, "{}", QStringLiteral("  dueña@tienda.mx \t"),
                  QStringLiteral(" clave con espacios "));

    const std::vector<std::pair<std::string, std::string>> sent = server.sessionRequests();
    // A single request is expected, and front() below relies on there being one.
    ASSERT_EQ(sent.size(), 1U);
    const auto &[body, authorization] = sent.front();
    // The outer spaces and the tab are gone from the email, while the password keeps its spaces,
    // which may be part of it. Comparing parsed JSON makes the order of the keys irrelevant.
    EXPECT_EQ(Json::parse(body), (Json{{"email", "dueña@tienda.mx"}, {"password", " clave con espacios "}}));
    EXPECT_EQ(authorization, "");
}

TEST(PanelOwnerCheck, aPlainHttpAddressOfAnotherMachineNeverGetsThePassword)
{
    FakeTimerFactory timers;
    // The host begins like a loopback address but is a name, so a test of the prefix alone would
    // take it for this machine.
    PanelOwnerCheck check(QStringLiteral("http://127.0.0.2.example:8080"), QStringLiteral("org"), timers);
    const std::optional<QString> message =
        waitForTask(check.verify(QStringLiteral("a@b.mx"), QStringLiteral("x")));
    ASSERT_TRUE(message.has_value());
    EXPECT_FALSE(message->isEmpty());
}

TEST(PanelOwnerCheck, aServerThatNeverAnswersIsAMessageNotAWaitWithoutEnd)
{
    // Accepts connections and never replies, so the request can connect but gets no answer to end
    // it.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    FakeTimerFactory timers;
    PanelOwnerCheck check(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()),
                          QStringLiteral("org"), timers);
    QCoro::Task<std::optional<QString>> verifying =
        check.verify(QStringLiteral("a@b.mx"), QStringLiteral("x"));
    // Both ends live in this thread and need their turns: the server looks for a connection for up
    // to 50 ms, then the event loop lets the client side go on. Fake time must not move before the
    // connection has arrived.
    while (!silent.hasPendingConnections()) {
        silent.waitForNewConnection(50);
        QCoreApplication::processEvents();
    }
    timers.advance(std::chrono::seconds(21));

    EXPECT_EQ(waitForTask(std::move(verifying)),
              QStringLiteral("El servidor tardó demasiado en contestar. Intenta de nuevo en unos minutos."));
}

// A timed-out request is aborted; its waiter must not be woken from inside the reply's own abort, or
// an owner that drops the network manager once it has its answer (the owner's sign-in) frees the
// reply while the abort is still running on it: the register crashed 20 s into a sign-in with a
// server that accepted and never answered.
TEST(HttpExchangeTimeout, theWaiterWakesOnlyOnceTheAbortedReplyIsDoneSignalling)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    FakeTimerFactory timers;
    auto network = std::make_unique<QNetworkAccessManager>();
    const std::chrono::milliseconds limit = std::chrono::seconds(20);
    std::unique_ptr<HttpExchange> exchange = HttpExchange::send(
        *network,
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/auth/session").arg(silent.serverPort()))),
        "GET", {}, HttpLimits{limit, limit, std::nullopt, limit}, timers);
    // The manager is the parent of the replies it makes, so the reply can be found among its
    // children.
    auto *reply = network->findChild<QNetworkReply *>();
    ASSERT_NE(reply, nullptr);
    WokenAfterTimeout seen;
    // Slots run in the order they were connected. This one comes after any that send connected, so
    // a waiter resumed straight from one of those would still find the flag false.
    QObject::connect(reply, &QNetworkReply::finished, [&seen] { seen.replyFinishedSignalled = true; });
    QCoro::Task<> waiting = awaitHeadThenDropTheNetwork(exchange.get(), &network, &seen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }));

    // One second past the 20 s limits given above.
    timers.advance(std::chrono::seconds(21));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.signalledBeforeWaking.has_value(); }));
    EXPECT_TRUE(*seen.signalledBeforeWaking) << "woken inside the reply's abort";
    EXPECT_EQ(network, nullptr);
}

TEST(DescribeCloudError, wordsEachKindOfFailure)
{
    // The error is taken by its concrete type because make_exception_ptr copies the static type:
    // through a base class reference, the kind that picks the words would be lost.
    const auto describe = [](auto error) { return describeCloudError(std::make_exception_ptr(error)); };
    EXPECT_EQ(describe(AuthenticationError(QStringLiteral("token revocado"))),
              QStringLiteral("El servidor no reconoce esta caja: token revocado"));
    // The server's own text is shown as it stands, without the status.
    EXPECT_EQ(describe(SyncServerError(500, QStringLiteral("caído"))), QStringLiteral("caído"));
    EXPECT_EQ(describe(BackupException(BackupFailure::wrongPassword, BackupMessages::wrongPassword)),
              BackupMessages::wrongPassword);
    // An exception of no special kind falls back on its what() text.
    EXPECT_EQ(describe(std::runtime_error("raro")), QStringLiteral("raro"));
}

// A server that is down or cuts its answer short is not the shop's missing internet.
TEST(DescribeCloudError, aDeadOrCuttingServerIsNotWordedAsAMissingConnection)
{
    // Only fills in the errors below; no request goes to it.
    const QUrl url(QStringLiteral("http://127.0.0.1:9/sync/recover"));
    struct Row
    {
        const char *name;
        std::exception_ptr error;
        const char *expected;
    };
    // The protocol kinds of the two layers must end in the same words, and the x inside the last
    // error must not show through.
    const Row rows[] = {
        {"refused or cut", std::make_exception_ptr(NetworkError(NetworkError::Kind::connection, url)),
         "No se pudo completar la comunicación con el servidor: se cortó o no contestó. Revisa que haya "
         "internet; si lo hay, el servidor no está respondiendo. Intenta de nuevo en unos minutos."},
        {"answer cut short", std::make_exception_ptr(NetworkError(NetworkError::Kind::protocol, url)),
         "La respuesta del servidor llegó cortada o no se entiende. Intenta de nuevo en unos minutos."},
        {"too slow", std::make_exception_ptr(NetworkError(NetworkError::Kind::timeout, url)),
         "El servidor tardó demasiado en contestar. Intenta de nuevo en unos minutos."},
        {"sync layer, cut",
         std::make_exception_ptr(SyncNetworkError(SyncNetworkError::Kind::protocol, QStringLiteral("x"))),
         "La respuesta del servidor llegó cortada o no se entiende. Intenta de nuevo en unos minutos."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString said = describeCloudError(row.error);
        EXPECT_EQ(said, QString::fromUtf8(row.expected));
        // Holds the rule apart from the exact wording, so it still guards if the expected texts
        // are changed.
        EXPECT_FALSE(said.contains(QStringLiteral("necesita internet")));
    }
}
