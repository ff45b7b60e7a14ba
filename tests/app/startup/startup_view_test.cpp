/*
 * Takes start-up as far as the shell, once enrolled with a fake sync server and once without, then
 * builds the shell's inputs from the finished state. Their server address goes to the factory of
 * the purchase order sender, whose null or non-null answer tells the two cases apart. Only the
 * joined case goes on to send a mail and read it back from the server.
 */
#include "startup/startup_view.h"

#include "data/suppliers/supplier_repository.h"
#include "services/purchase_order_channels.h"
#include "session/register.h"
#include "startup_fixture.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "ui/shell/register_shell.h"

#include <gtest/gtest.h>

// A register that joined the server is handed the server's address, and the e-mail of an order
// then leaves with the token start-up stored; a register without a server gets no address.
TEST(ShellInputsAtStartup, onlyARegisterJoinedToTheServerCanMailAnOrderThroughIt)
{
    FakeSyncServer server;
    server.addToken("token", "register");
    FakeTimerFactory timers;
    for (const bool joined : {true, false}) {
        SCOPED_TRACE(joined ? "joined to the server" : "without a server");
        StartupFixture fixture;
        StartupState state(fixture.dependencies());
        QCoro::waitFor(state.bootstrap());
        if (joined) {
            StoredCredentials credentials = fixture.serverCredentials(QStringLiteral("token"));
            // The address must be in the credentials before enrol takes them, since the shell's
            // inputs are later built from that state.
            credentials.serverUrl = server.base();
            QCoro::waitFor(state.enrol(credentials));
        } else {
            QCoro::waitFor(state.enrolWithoutServer());
        }
        ASSERT_EQ(state.screen(), StartupScreenKind::shell);

        const ShellInputs inputs = shellInputsFor(state, {});
        Register &reg = *state.handedOver();
        // A missing address becomes an empty one here, and for that the factory is expected to
        // return null.
        const std::unique_ptr<HttpPurchaseOrderSender> sender =
            HttpPurchaseOrderSender::forRegister(reg, inputs.serverUrl.value_or(QString()), timers);
        ASSERT_EQ(sender != nullptr, joined);
        if (!joined) {
            continue;
        }
        Supplier molinos;
        molinos.id = QStringLiteral("s-molinos");
        molinos.name = QStringLiteral("Molinos del Sur");
        // The order carries only the supplier's id, so the name expected in the mail has to come
        // from this saved supplier.
        reg.suppliers().save(molinos);
        PurchaseOrder order;
        order.supplierId = molinos.id;
        order.number = QStringLiteral("OC-0001");
        QCoro::waitFor(sender->sendEmail(order, QStringLiteral("ventas@molinos.mx")));
        const std::vector<Json> mails = server.orderMails();
        ASSERT_EQ(mails.size(), 1U);
        EXPECT_EQ(mails.front().at("supplierName"), "Molinos del Sur");
        EXPECT_EQ(mails.front().at("to"), "ventas@molinos.mx");
    }
}
