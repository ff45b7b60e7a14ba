#include "data/settings/invoicing_settings_store.h"

#include "data/sync/sync_server_address.h"
#include "data/sync/sync_server_requests.h"
#include "support/fake_timers.h"
#include "support/local_http_server.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// The server's object at the path, none for anything else, as the start-up's getter answers.
QCoro::Task<std::optional<Json>> invoicingServerJson(SyncServerRequests *requests, QString path)
{
    try {
        co_return co_await requests->requestJson(QByteArrayLiteral("GET"), path, {}, std::nullopt);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

// A register's database and the business's server on 127.0.0.1, which answers the settings path
// with whatever the test sets, or holds its answer.
class InvoicingSettingsStoreTest : public ::testing::Test
{
protected:
    InvoicingSettingsStoreTest()
    {
        server.server().Get("/invoicing/register-settings",
                            [this](const httplib::Request &request, httplib::Response &response) {
                                authorization = request.get_header_value("authorization");
                                if (hang) {
                                    server.holdUntilReleased();
                                }
                                response.status = status;
                                response.set_content(body, "application/json");
                            });
        server.start();
    }

    InvoicingSettings refresh()
    {
        return waitForTask(
            store.refresh([this](QString path) { return invoicingServerJson(&requests, std::move(path)); }));
    }

    TestRegisterDatabase reg;
    InvoicingSettingsStore store{reg.database, reg.clock};
    // What the handler reads and writes is declared before the server: a held answer goes on
    // after the test's end, until the server's destructor has joined its threads.
    int status = 200;
    std::string body;
    bool hang = false;
    std::string authorization;
    LocalHttpServer server;
    FakeTimerFactory timers;
    SyncServerRequests requests{SyncServerAddress::parse(server.base()), QStringLiteral("secreto"), timers};
};

TEST_F(InvoicingSettingsStoreTest, storesWhatTheServerSaysAndKeepsItWhenItSaysNothingUsable)
{
    EXPECT_FALSE(store.load().enabled) << "a new register offers no invoices";
    EXPECT_FALSE(store.load().ticketLegend.has_value());

    body = R"({"enabled": true, "ticketLegend": "  Pida su factura con el folio {folio}  ", "extra": 1})";
    const InvoicingSettings answered = refresh();
    EXPECT_EQ(authorization, "Bearer secreto");
    EXPECT_TRUE(answered.enabled);
    EXPECT_EQ(answered.ticketLegend, QStringLiteral("Pida su factura con el folio {folio}"));
    EXPECT_TRUE(store.load().enabled);
    EXPECT_EQ(store.load().ticketLegend, answered.ticketLegend);

    // Each of these leaves the stored answer as it was.
    struct Row
    {
        const char *name;
        int status;
        const char *body;
    };
    const Row rows[] = {{"a list", 200, "[1, 2]"},
                        {"not JSON", 200, "<html>"},
                        {"server error", 500, R"({"error": "caído"})"},
                        {"a legend of another type", 200, R"({"enabled": false, "ticketLegend": 5})"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        status = row.status;
        body = row.body;
        const InvoicingSettings kept = refresh();
        EXPECT_TRUE(kept.enabled);
        EXPECT_EQ(kept.ticketLegend, answered.ticketLegend);
        EXPECT_EQ(reg.scalar("SELECT COUNT(*) FROM invoicing_settings"), 1);
    }
}

// Only a JSON true enables; a null or missing legend is stored as NULL.
TEST_F(InvoicingSettingsStoreTest, onlyTrueEnablesAndANullLegendIsNone)
{
    struct Row
    {
        const char *body;
        bool enabled;
    };
    const Row rows[] = {{R"({"enabled": 1, "ticketLegend": null})", false},
                        {R"({"enabled": "true"})", false},
                        {R"({})", false},
                        {R"({"enabled": true, "ticketLegend": null})", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.body);
        body = row.body;
        EXPECT_EQ(refresh().enabled, row.enabled);
        EXPECT_EQ(store.load().enabled, row.enabled);
        EXPECT_FALSE(store.load().ticketLegend.has_value());
        EXPECT_EQ(reg.scalar("SELECT COUNT(*) FROM invoicing_settings WHERE ticket_legend IS NULL"), 1);
    }
}

// A server that never answers times out; the register goes on with the disabled default.
TEST_F(InvoicingSettingsStoreTest, aServerThatHangsLeavesTheDefault)
{
    hang = true;
    body = R"({"enabled": true})";
    QCoro::Task<InvoicingSettings> refreshing =
        store.refresh([this](QString path) { return invoicingServerJson(&requests, std::move(path)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.isHolding(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return timers.hasActive(SyncServerRequests::timeout); }));
    timers.fire(SyncServerRequests::timeout);
    const InvoicingSettings settings = waitForTask(std::move(refreshing));
    server.release();
    EXPECT_FALSE(settings.enabled);
    EXPECT_EQ(reg.scalar("SELECT COUNT(*) FROM invoicing_settings"), 0);
}

} // namespace
