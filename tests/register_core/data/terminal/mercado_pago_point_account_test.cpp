/*
 * Runs a MercadoPagoPointAccount against a scripted HTTP server and checks both what it asks and
 * what it makes of the answers. A test sets the answer for a route, waits for the account's task,
 * then reads the arrived requests for their headers and bodies. Status is read with the register's
 * token, while saving a credential takes two requests in order: a sign-in, then a store under the
 * token that the sign-in returned.
 */
#include "data/terminal/mercado_pago_point_account.h"

#include "domain/terminal/terminal_errors.h"
#include "support/fake_timers.h"
#include "support/terminal_account_server.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace {

class MercadoPagoPointAccountTest : public testing::Test
{
protected:
    TerminalAccountServer server;
    FakeTimerFactory timers;
    // Built from server and timers, so it has to stay declared after both.
    MercadoPagoPointAccount account{SyncServerAddress::parse(server.base()), "tok-1", timers};

    QString refusal(QCoro::Task<> &&task)
    {
        try {
            waitForTask(std::move(task));
        } catch (const TerminalUnreachable &unreachable) {
            // The prefix keeps an unreachable server apart from a plain TerminalError with the
            // same text. A row that expects just "El servidor respondió 503." therefore also
            // proves that saving does not throw TerminalUnreachable.
            return QStringLiteral("(sin conexión) ") + unreachable.userMessage();
        } catch (const TerminalError &error) {
            return error.userMessage();
        }
        return QStringLiteral("(guardada)");
    }
};

} // namespace

TEST_F(MercadoPagoPointAccountTest, readsTheStatusWithTheRegisterToken)
{
    struct Row
    {
        const char *body;
        bool configured;
        bool testMode;
    };
    // Only a JSON true counts as configured: the string "yes" gives false, yet its mode is still
    // read and gives test mode. A missing mode means not test, and an empty body with status 200
    // gives false for both instead of throwing.
    const Row rows[] = {{R"({"configured":true,"mode":"test"})", true, true},
                        {R"({"configured":true,"mode":"live"})", true, false},
                        {R"({"configured":true})", true, false},
                        {R"({"configured":"yes","mode":"test"})", false, true},
                        {"", false, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.body);
        server.answer("GET /payments/terminal/status", {200, row.body});
        const TerminalAccountStatus status = waitForTask(account.status());
        EXPECT_EQ(status.configured, row.configured);
        EXPECT_EQ(status.testMode(), row.testMode);
    }
    EXPECT_EQ(server.arrived().back().authorization, "Bearer tok-1");

    // For the status a 502 means unreachable, unlike the saving steps, where a 503 is a plain
    // TerminalError.
    server.answer("GET /payments/terminal/status", {502, ""});
    EXPECT_THROW(waitForTask(account.status()), TerminalUnreachable);
}

TEST_F(MercadoPagoPointAccountTest, listsDevicesInTheServersOrderAndSwitchesOneToIntegrated)
{
    // B comes before A so that any sorting would show, and A has no operatingMode, which must stay
    // empty and not fail the list.
    server.answer("GET /payments/terminal/devices",
                  {200, R"({"terminals":[{"id":"N950__B","operatingMode":"STANDALONE"},{"id":"N950__A"}]})"});
    const std::vector<PointDevice> devices = waitForTask(account.devices());
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].id, QStringLiteral("N950__B"));
    EXPECT_EQ(devices[0].operatingMode, QStringLiteral("STANDALONE"));
    EXPECT_EQ(devices[1].id, QStringLiteral("N950__A"));
    EXPECT_FALSE(devices[1].operatingMode);

    for (const char *body : {"{}", R"({"terminals":null})"}) {
        server.answer("GET /payments/terminal/devices", {200, body});
        EXPECT_TRUE(waitForTask(account.devices()).empty()) << body;
    }
    // A missing or null list is no devices, but one entry without an id fails the whole call.
    server.answer("GET /payments/terminal/devices", {200, R"({"terminals":[{"operatingMode":"PDV"}]})"});
    EXPECT_THROW(waitForTask(account.devices()), TerminalError);

    // A device id from outside stays one path segment.
    server.answer("POST /payments/terminal/devices/N950 A/pdv", {204, ""});
    waitForTask(account.enableIntegratedMode(QStringLiteral("N950 A")));
    EXPECT_EQ(server.arrived().back().route, "POST /payments/terminal/devices/N950 A/pdv");
}

TEST_F(MercadoPagoPointAccountTest, storesTheCredentialUnderTheOwnersSessionOnly)
{
    server.answer("POST /auth/session", {200, R"({"token":"owner-session"})"});
    server.answer("PUT /dashboard/payments/terminal/account", {204, ""});
    // The credential and the email are trimmed; the password keeps its spaces, since they may
    // belong to it. The final false is what becomes "mode":"live" in the stored body.
    EXPECT_EQ(
        refusal(account.saveCredential(QStringLiteral("  APP_USR-123 "), QStringLiteral(" dueno@tienda.mx "),
                                       QStringLiteral(" clave "), false)),
        QStringLiteral("(guardada)"));
    const std::vector<TerminalAccountServer::Arrived> arrived = server.arrived();
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[0].authorization, "") << "the register's token is not the owner's sign-in";
    EXPECT_EQ(arrived[0].body, R"({"email":"dueno@tienda.mx","password":" clave "})");
    EXPECT_EQ(arrived[1].authorization, "Bearer owner-session");
    EXPECT_EQ(arrived[1].body, R"({"mode":"live","accessToken":"APP_USR-123"})");
}

TEST_F(MercadoPagoPointAccountTest, refusesEveryUnsuccessfulStepAsTerminalError)
{
    struct Row
    {
        const char *name;
        TerminalAccountServer::Answer session;
        TerminalAccountServer::Answer store;
        const char *message;
    };
    // The rows with a failed sign-in keep the store's answer at 204, so going on past the sign-in
    // would end as "(guardada)" and fail them. A 401 at sign-in and a 403 at the store have fixed
    // texts; otherwise the body's "error" is shown, or the status number when there is none.
    const Row rows[] = {
        {"wrong password",
         {401, R"({"error":"bad"})"},
         {204, ""},
         "Correo o contraseña del dueño incorrectos."},
        {"sign-in without token", {200, "{}"}, {204, ""}, "El servidor respondió 200."},
        {"sign-in down", {503, ""}, {204, ""}, "El servidor respondió 503."},
        {"not the owner",
         {200, R"({"token":"s"})"},
         {403, ""},
         "Sólo el dueño puede guardar la cuenta de cobro."},
        {"account step down", {200, R"({"token":"s"})"}, {500, R"({"error":"sin base"})"}, "sin base"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        server.answer("POST /auth/session", row.session);
        server.answer("PUT /dashboard/payments/terminal/account", row.store);
        EXPECT_EQ(refusal(account.saveCredential("APP_USR-1", "d@t.mx", "x", true)),
                  QString::fromUtf8(row.message));
    }
}
