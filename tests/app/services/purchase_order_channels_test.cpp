#include "services/purchase_order_channels.h"

#include "data/database/app_database.h"
#include "data/identity/credentials.h"
#include "data/identity/credentials_repository.h"
#include "net/network_errors.h"
#include "platform/host_plugins.h"
#include "support/fake_timers.h"
#include "support/local_http_server.h"
#include "support/qt_printers.h"
#include "support/sale_test_register.h"
#include "support/wait_for_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <mutex>

namespace {

PurchaseOrder order()
{
    PurchaseOrder po;
    po.id = QStringLiteral("po1");
    po.supplierId = QStringLiteral("sup-1");
    po.number = QStringLiteral("OC-0007");
    po.lines = {{QStringLiteral("p1"), QStringLiteral("Frijol bayo 1 kg"), 1.5, 333, 0},
                {QStringLiteral("p2"), QStringLiteral("Arroz"), 2, 1000, 0}};
    return po;
}

std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

class FakeUrlLauncher final : public UrlLauncherPlugin
{
public:
    bool launch(const QUrl &url) override
    {
        opened.push_back(url);
        return true;
    }
    std::vector<QUrl> opened;
};

} // namespace

TEST(PurchaseOrderChannels, buildsTheMessagingNumber)
{
    struct Row
    {
        const char *phone;
        std::optional<QString> expected;
    };
    const Row rows[] = {{"55 1234 5678", QStringLiteral("525512345678")},
                        {"+52 55 1234 5678", QStringLiteral("525512345678")},
                        {"(55) 1234-5678", QStringLiteral("525512345678")},
                        {"1 555 123 4567", QStringLiteral("15551234567")},
                        {"123 4567", std::nullopt},
                        {"", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.phone);
        EXPECT_EQ(whatsappNumber(QString::fromUtf8(row.phone)), row.expected);
    }
    EXPECT_EQ(whatsappNumber(std::nullopt), std::nullopt);
}

TEST(PurchaseOrderChannels, opensTheLinkWithTheWholeMessage)
{
    const QString message =
        QStringLiteral("Hola, Juan:\n\nAbarrotes Doña Lupe te hace el siguiente pedido & más + 1");
    std::vector<QUrl> opened;
    const LaunchExternal launch = [&opened](const QUrl &url) {
        opened.push_back(url);
        return true;
    };
    EXPECT_TRUE(openWhatsappOrder(QStringLiteral("55 1234 5678"), message, launch));
    EXPECT_TRUE(openWhatsappOrder(QStringLiteral("1234567"), message, launch));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(opened[0].path(), QStringLiteral("/525512345678"));
    EXPECT_EQ(opened[1].path(), QStringLiteral("/"));
    const QString text = QUrlQuery(opened[0]).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
    EXPECT_EQ(text, message);
    EXPECT_TRUE(opened[0].toString(QUrl::FullyEncoded).contains(QStringLiteral("%2B")));

    EXPECT_FALSE(openWhatsappOrder(std::nullopt, message, [](const QUrl &) { return false; }));
    EXPECT_FALSE(openWhatsappOrder(std::nullopt, message,
                                   [](const QUrl &) -> bool { throw std::runtime_error("x"); }));
}

TEST(PurchaseOrderChannels, theEmailBodyKeepsItsOrderAndLeavesOutWhatIsNotSet)
{
    PurchaseOrder po = order();
    Json body =
        HttpPurchaseOrderSender::emailBody(po, QStringLiteral("Granos del Bajío"), QStringLiteral("a@b.mx"));
    EXPECT_EQ(keysOf(body),
              (std::vector<std::string>{"supplierId", "supplierName", "to", "number", "lines", "total"}));
    EXPECT_EQ(body["total"], 2500); // 1.5 × 333 = 499.5 → 500, plus 2 × 1000
    EXPECT_EQ(body["lines"][0].dump(), R"({"description":"Frijol bayo 1 kg","quantity":1.5,"unitCost":333})");

    po.note = QStringLiteral("Entregar temprano");
    po.expectedOn = QDate(2025, 3, 5);
    body = HttpPurchaseOrderSender::emailBody(po, {}, QStringLiteral("a@b.mx"));
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"supplierId", "supplierName", "to", "number", "lines",
                                                      "total", "note", "expectedOn"}));
    EXPECT_EQ(body["expectedOn"], "2025-03-05");
    po.note = QString();
    EXPECT_FALSE(HttpPurchaseOrderSender::emailBody(po, {}, {}).contains("note"));
}

TEST(PurchaseOrderChannels, sendsTheEmailWithTheTokenAndReadsRefusals)
{
    LocalHttpServer server;
    std::mutex mutex;
    std::string authorization;
    std::string contentType;
    std::string body;
    int status = 200;
    std::string answer;
    server.server().Post("/api/sync/purchase-orders/email",
                         [&](const httplib::Request &request, httplib::Response &response) {
                             std::lock_guard lock(mutex);
                             authorization = request.get_header_value("authorization");
                             contentType = request.get_header_value("content-type");
                             body = request.body;
                             response.status = status;
                             response.set_content(answer, "text/html");
                         });
    server.start();
    FakeTimerFactory timers;
    Credentials credentials;
    credentials.token = QStringLiteral("tok-123");
    auto sender = HttpPurchaseOrderSender::forCredentials(
        credentials, server.url(QStringLiteral("/api/")),
        [](const QString &id) {
            return id == QLatin1String("sup-1") ? QStringLiteral("Granos del Bajío") : QString();
        },
        timers);
    ASSERT_TRUE(sender);
    waitForTask(sender->sendEmail(order(), QStringLiteral("ventas@granos.mx")));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(authorization, "Bearer tok-123");
        EXPECT_EQ(contentType, "application/json; charset=utf-8");
        EXPECT_EQ(Json::parse(body)["supplierName"], "Granos del Bajío");
        EXPECT_EQ(Json::parse(body)["to"], "ventas@granos.mx");
    }

    struct Row
    {
        const char *name;
        int status;
        std::string answer;
        const char *message;
    };
    const Row rows[] = {{"server message", 422, R"({"error":"correo inválido"})", "correo inválido"},
                        {"html page", 502, "<html>Bad gateway</html>", "el servidor contestó 502"},
                        {"error not text", 400, R"({"error":5})", "el servidor contestó 400"},
                        {"not an object", 500, R"(["x"])", "el servidor contestó 500"},
                        {"an endless page is not read whole", 500,
                         R"({"error":")" + std::string(std::size_t{200} * 1024, 'x') + R"("})",
                         "el servidor contestó 500"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        {
            std::lock_guard lock(mutex);
            status = row.status;
            answer = row.answer;
        }
        try {
            waitForTask(sender->sendEmail(order(), QStringLiteral("x@y.mx")));
            ADD_FAILURE() << "expected a refusal";
        } catch (const PurchaseOrderSendError &error) {
            EXPECT_EQ(error.userMessage(), QString::fromUtf8(row.message));
        }
    }

    HttpPurchaseOrderSender offline(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("t"), {},
                                    timers);
    EXPECT_THROW(waitForTask(offline.sendEmail(order(), QStringLiteral("x@y.mx"))), NetworkError);
}

TEST(PurchaseOrderChannels, anAnswerThatStopsArrivingTimesOut)
{
    LocalHttpServer server;
    server.server().Post("/sync/purchase-orders/email", [&server](const httplib::Request &,
                                                                  httplib::Response &response) {
        response.status = 502;
        response.set_chunked_content_provider("text/html", [&server](size_t offset, httplib::DataSink &sink) {
            if (offset == 0) {
                sink.write("<html>", 6);
                return true;
            }
            server.holdUntilReleased();
            return false;
        });
    });
    server.start();
    FakeTimerFactory timers;
    HttpPurchaseOrderSender sender(server.url(QString()), QStringLiteral("tok"), {}, timers);
    auto task = sender.sendEmail(order(), QStringLiteral("x@y.mx"));
    ASSERT_TRUE(QTest::qWaitFor([&server] { return server.isHolding(); }));
    timers.advance(std::chrono::seconds(20));
    try {
        waitForTask(std::move(task));
        FAIL() << "expected a time-out";
    } catch (const NetworkError &error) {
        EXPECT_EQ(error.kind(), NetworkError::Kind::timeout);
    }
}

TEST(PurchaseOrderChannels, noTokenMeansNoEmail)
{
    FakeTimerFactory timers;
    EXPECT_EQ(HttpPurchaseOrderSender::forCredentials(std::nullopt, QUrl(), {}, timers), nullptr);
    Credentials empty;
    EXPECT_EQ(HttpPurchaseOrderSender::forCredentials(empty, QUrl(), {}, timers), nullptr);
}

TEST(PurchaseOrderChannels, aRegisterMailsOnlyWithTheServersAddressAndTheTokenItStored)
{
    struct Row
    {
        const char *name;
        QString serverUrl;
        std::optional<QString> storedToken;
        bool sends;
    };
    const Row rows[] = {
        {"address and token", QStringLiteral("http://127.0.0.1:9"), QStringLiteral("tok"), true},
        {"no address", QString(), QStringLiteral("tok"), false},
        {"blank address", QStringLiteral("  "), QStringLiteral("tok"), false},
        {"no host in the address", QStringLiteral("servidor"), QStringLiteral("tok"), false},
        {"no token stored", QStringLiteral("http://127.0.0.1:9"), std::nullopt, false},
        {"an empty token stored", QStringLiteral("http://127.0.0.1:9"), QString(), false},
    };
    FakeTimerFactory timers;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SaleTestRegister shop;
        if (row.storedToken) {
            CredentialsRepository(shop.reg->database().connection())
                .save(Credentials{*row.storedToken, shop.reg->identity()});
        }
        EXPECT_EQ(HttpPurchaseOrderSender::forRegister(*shop.reg, row.serverUrl, timers) != nullptr,
                  row.sends);
    }
}

TEST(PurchaseOrderChannels, aPdfNameCannotLeaveItsFolder)
{
    struct Row
    {
        const char *given;
        const char *expected;
    };
    const Row rows[] = {{"orden OC-0007.pdf", "orden OC-0007.pdf"},
                        {"../../etc/passwd", "passwd.pdf"},
                        {"C:\\Windows\\orden.pdf", "orden.pdf"},
                        {"a<b>:c|d?.PDF", "abcd.PDF"},
                        {"..\\..", "orden.pdf"},
                        {"", "orden.pdf"},
                        {".hidden", "hidden.pdf"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.given);
        EXPECT_EQ(safePdfFileName(QString::fromUtf8(row.given)), QString::fromUtf8(row.expected));
    }
}

TEST(PurchaseOrderChannels, writesThePdfIntoAFreshFolderAndOpensIt)
{
    std::vector<QUrl> opened;
    const QByteArray pdf("%PDF-1.4 orden");
    EXPECT_TRUE(openPdfForPrinting(pdf, QStringLiteral("../orden 7.pdf"), [&opened](const QUrl &url) {
        opened.push_back(url);
        return true;
    }));
    ASSERT_EQ(opened.size(), 1u);
    const QFileInfo file(opened[0].toLocalFile());
    EXPECT_EQ(file.fileName(), QStringLiteral("orden 7.pdf"));
    EXPECT_TRUE(file.dir().dirName().startsWith(QStringLiteral("lumaro-orden-")));
    EXPECT_EQ(file.dir().absolutePath(), QDir(QDir::tempPath()).filePath(file.dir().dirName()));
    QFile written(file.filePath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), pdf);
    written.close();
    QDir(file.dir()).removeRecursively();

    EXPECT_FALSE(openPdfForPrinting(pdf, QStringLiteral("x.pdf"), [](const QUrl &) { return false; }));
}

TEST(PurchaseOrderChannels, theLinkGoesToTheHostsLauncher)
{
    FakeUrlLauncher launcher;
    EXPECT_TRUE(openWhatsappOrder(QStringLiteral("55 1234 5678"), QStringLiteral("Pedido"),
                                  launchExternal(&launcher)));
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0].path(), QStringLiteral("/525512345678"));
    EXPECT_FALSE(
        openWhatsappOrder(QStringLiteral("55 1234 5678"), QStringLiteral("Pedido"), launchExternal(nullptr)));
}
