/*
 * Runs the HTTP client of the services sale against a fake server and hand-fired timers, then
 * checks on their own the types that its JSON is read into. A client test builds an api with
 * apiAt, may set the server's next answer, and drives the returned coroutine to its end with
 * waitForTask. The answer must be set before the call that takes it. Failures come out as
 * exceptions: ServicesOffline when no usable answer came, ServicesApiError when the server
 * refused, and TypeError when valid JSON has the wrong shape.
 */
#include "data/services_sale/http_services_api.h"

#include "domain/base/errors.h"
#include "support/fake_services_server.h"
#include "support/fake_timers.h"
#include "support/wait_for_task.h"

#include <QTest>

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class HttpServicesApiTest : public ::testing::Test
{
protected:
    HttpServicesApi apiAt(const QString &base)
    {
        return HttpServicesApi(SyncServerAddress::parse(base), QStringLiteral("secreto"), _timers);
    }

    FakeServicesServer _server;
    // The client gets this same factory, so a test can fire a timeout by hand instead of waiting
    // for it.
    FakeTimerFactory _timers;
};

// Keys come out in the object's own iteration order, so comparing the vectors checks their order
// as well as their presence.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// The same argument travels as "phone" for a top-up or a pin and as "reference" for a bill. An
// amount or fee of nullopt leaves its key out of the body; it is not sent as null.
TEST_F(HttpServicesApiTest, submitNamesTheReferenceByKindAndLeavesOutWhatIsNotGiven)
{
    HttpServicesApi api = apiAt(_server.base());
    struct Row
    {
        ServiceKind kind;
        std::optional<qint64> amount;
        std::optional<qint64> fee;
        std::vector<std::string> keys;
    };
    const Row rows[] = {
        {ServiceKind::topup, 10000, std::nullopt, {"id", "productCode", "phone", "amount"}},
        {ServiceKind::pin, std::nullopt, std::nullopt, {"id", "productCode", "phone"}},
        {ServiceKind::billPayment, 45050, 1200, {"id", "productCode", "reference", "amount", "customerFee"}},
    };
    int sent = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(toKey(row.kind).toStdString());
        // The counter gives each row its own id and later picks that row's body: the first id ends
        // in W0 and reads submits().at(0). It goes up only after that read, so the two stay in
        // step.
        const QString id = QStringLiteral("01J8Z3K4M5N6P7Q8R9S0T1V2W%1").arg(sent);
        const ServiceOperation answer = waitForTask(api.submit(
            id, row.kind, QStringLiteral("P1"), QStringLiteral("5512345678"), row.amount, row.fee));
        EXPECT_EQ(answer.id, id);
        EXPECT_EQ(answer.kind, row.kind);
        EXPECT_EQ(answer.status, OperationStatus::approved);
        const Json body = _server.submits().at(static_cast<std::size_t>(sent++));
        EXPECT_EQ(keysOf(body), row.keys);
    }
}

// The body decides as much as the status. An HTML page counts as offline with 502 and with 200
// alike, since it did not come from the services server, while an empty 503 is still a refusal and
// gets a text built from its number.
TEST_F(HttpServicesApiTest, failuresAreTheServersRefusalOrOffline)
{
    struct Row
    {
        const char *name;
        std::function<void()> arrange;
        bool offline;
        int status;
        QString message;
    };
    const Row rows[] = {
        {"refusal with its text", [&] { _server.answerNext(422, R"({"error":"Saldo insuficiente"})"); },
         false, 422, QStringLiteral("Saldo insuficiente")},
        {"empty 503", [&] { _server.answerNext(503, ""); }, false, 503,
         QStringLiteral("El servidor respondió 503")},
        {"too many requests", [&] { _server.answerNext(429, R"({"error":"Espera"})"); }, false, 429,
         QStringLiteral("Espera")},
        {"a proxy's HTML page",
         [&] { _server.answerNext(502, "<html><body>Bad gateway</body></html>"); },
         true,
         0,
         {}},
        {"an HTML page with 200", [&] { _server.answerNext(200, "<html></html>"); }, true, 0, {}},
    };
    HttpServicesApi api = apiAt(_server.base());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Sets one answer, which the submit below uses up, so it has to run inside the loop just
        // before that call.
        row.arrange();
        try {
            waitForTask(api.submit(QStringLiteral("01J8Z3K4M5N6P7Q8R9S0T1V2WX"), ServiceKind::topup,
                                   QStringLiteral("P1"), QStringLiteral("5512345678"), 10000, std::nullopt));
            ADD_FAILURE() << "must fail";
        } catch (const ServicesOffline &error) {
            // A failure of the wrong sort lands in the other handler and fails on this flag. Rows
            // marked offline never have their status 0 and empty message compared.
            EXPECT_TRUE(row.offline);
            EXPECT_EQ(error.userMessage(), QStringLiteral("Sin conexión con el servidor"));
        } catch (const ServicesApiError &error) {
            EXPECT_FALSE(row.offline);
            EXPECT_EQ(error.statusCode(), row.status);
            EXPECT_EQ(error.userMessage(), row.message);
        }
    }
}

TEST_F(HttpServicesApiTest, aServerThatIsNotThereOrHangsPastTheSubmitTimeOutIsOffline)
{
    // Nothing is expected to listen on this port, so the call fails at connecting and the fake
    // server plays no part.
    HttpServicesApi dead = apiAt(QStringLiteral("http://127.0.0.1:9"));
    EXPECT_THROW(waitForTask(dead.catalog()), ServicesOffline);

    HttpServicesApi api = apiAt(_server.base());
    _server.hangNext();
    QCoro::Task<ServiceOperation> submitting =
        api.submit(QStringLiteral("01J8Z3K4M5N6P7Q8R9S0T1V2WX"), ServiceKind::topup, QStringLiteral("P1"),
                   QStringLiteral("5512345678"), 10000, std::nullopt);
    // Both waits come before the firing: the request must have reached the server and its timeout
    // must be running, or there would be nothing to cut short.
    ASSERT_TRUE(QTest::qWaitFor([&] { return _server.http().isHolding(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return _timers.hasActive(HttpServicesApi::submitTimeout); }));
    EXPECT_FALSE(_timers.hasActive(HttpServicesApi::callTimeout)) << "a submit waits 75 s, not 20";
    _timers.fire(HttpServicesApi::submitTimeout);
    EXPECT_THROW(waitForTask(std::move(submitting)), ServicesOffline);
    _server.http().release();
}

// An id the server does not know gives nullopt, which a caller can tell apart from a failed
// question; a 500 with an error text still throws.
TEST_F(HttpServicesApiTest, statusOfAnIdNeverReceivedIsNothingAndOtherRefusalsPass)
{
    HttpServicesApi api = apiAt(_server.base());
    EXPECT_EQ(waitForTask(api.status(QStringLiteral("01J8Z3K4M5N6P7Q8R9S0T1V2WX"), ServiceKind::topup)),
              std::nullopt);
    _server.answerNext(500, R"({"error":"falla"})");
    EXPECT_THROW(waitForTask(api.status(QStringLiteral("01J8Z3K4M5N6P7Q8R9S0T1V2WX"), ServiceKind::topup)),
                 ServicesApiError);
    // This body parses, unlike the HTML page with 200 that counts as offline, so the fault is one
    // of shape and must surface as TypeError.
    _server.answerNext(200, "[1, 2]");
    try {
        waitForTask(api.catalog());
        ADD_FAILURE() << "an array is no answer";
    } catch (const ServicesOffline &) {
        ADD_FAILURE() << "an answer of the wrong shape is not a lost connection";
    } catch (const TypeError &) {
    }
}

TEST(ServiceTypes, catalogueAndOperationsReadWithTheirDefaults)
{
    const ServiceCatalog empty = ServiceCatalog::fromJson(Json::parse(R"({"balance": 1234.99})"));
    // Fractions are cut off, not rounded: 1234.99 gives 1234.
    EXPECT_EQ(empty.balance, 1234);
    EXPECT_TRUE(empty.products.empty());

    const ServiceCatalog catalog = ServiceCatalog::fromJson(Json::parse(R"({"provider": "x", "products": [
        {"code": "A", "kind": "topup", "carrier": "Telcel", "name": "Telcel $20", "amount": 2000},
        {"code": "B", "kind": "gift_card", "carrier": "Movistar", "name": "Movistar $50", "amount": 5000},
        {"code": "C", "kind": "pin", "carrier": "Xbox", "name": "Xbox", "amount": 30000},
        {"code": "D", "kind": "topup", "carrier": "Telcel", "name": "Telcel $50", "amount": 5000,
         "customerFee": null, "details": "x"},
        {"code": "E", "kind": "bill_payment", "carrier": "Luz", "name": "CFE", "customerFee": 1000.7,
         "reference": {"label": "Servicio", "pattern": "^[0-9]{12}$", "hint": "12 dígitos"}, "supportsQuote": true}
    ]})"));
    // The kind of B is not a known one and reads as a top-up, which is why Movistar is listed.
    // Telcel has two products, A and D, but appears once, in the order first seen.
    EXPECT_EQ(catalog.carriersOf(ServiceKind::topup),
              (QStringList{QStringLiteral("Telcel"), QStringLiteral("Movistar")}));
    EXPECT_EQ(catalog.productsOf(ServiceKind::topup, QStringLiteral("Telcel")).size(), 2U);
    EXPECT_EQ(catalog.ofKind(ServiceKind::pin).size(), 1U);
    // Product A has no "reference" object, so it takes the default label and no pattern; without a
    // pattern any text but the empty one is accepted.
    const ServiceProduct &plain = catalog.products[0];
    EXPECT_EQ(plain.label, QStringLiteral("Referencia"));
    EXPECT_FALSE(plain.hint);
    EXPECT_FALSE(plain.acceptsReference(QString()));
    EXPECT_TRUE(plain.acceptsReference(QStringLiteral("x")));
    const ServiceProduct &biller = catalog.products[4];
    EXPECT_EQ(biller.customerFee, 1000);
    EXPECT_TRUE(biller.supportsQuote);
    EXPECT_TRUE(biller.acceptsReference(QStringLiteral("123456789012")));
    EXPECT_FALSE(biller.acceptsReference(QStringLiteral("12345678901")));

    ServiceProduct broken = biller;
    broken.pattern = QStringLiteral("^([0-9]+$");
    EXPECT_FALSE(broken.acceptsReference(QStringLiteral("123"))) << "an invalid pattern matches nothing";
    // The final b rules out a match, and the nested repeats give a backtracking engine a huge
    // number of ways to try. The answer must still be false.
    broken.pattern = QStringLiteral("^(a+)+$");
    EXPECT_FALSE(broken.acceptsReference(QString(40, QLatin1Char('a')) + QLatin1Char('b')));

    const ServiceOperation odd = ServiceOperation::fromJson(Json::parse(
        R"({"id":"X","kind":"pin","status":"lost","productCode":"C","productName":"Xbox","carrier":"Xbox",)"
        R"("reference":"5512345678","amount":30000.9})"));
    // A status that is not known reads as in doubt, so an unclear answer is never taken for an
    // approval or a refusal.
    EXPECT_EQ(odd.status, OperationStatus::inDoubt);
    EXPECT_EQ(odd.amount, 30000);
    EXPECT_EQ(odd.provider, QString());
    // Writing fills in what the input lacked: numbers become 0, the provider an empty string and
    // the optional texts null. The status goes out as "in_doubt", not as the "lost" that was read.
    EXPECT_EQ(
        dumpJson(odd.toJson()),
        R"({"id":"X","kind":"pin","status":"in_doubt","provider":"","productCode":"C","productName":"Xbox",)"
        R"("carrier":"Xbox","reference":"5512345678","amount":30000,"customerFee":0,"commission":0,)"
        R"("authorizationCode":null,"pinCode":null,"message":null})");
    EXPECT_EQ(ServiceOperation::fromJson(odd.toJson()), odd);
}

} // namespace
