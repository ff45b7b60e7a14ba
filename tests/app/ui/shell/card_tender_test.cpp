/*
 * Plays card payments through the whole register shell with the keys a cashier presses, and checks
 * the outcome on the panel, in the charge journal and in the recorded sale events. A test builds a
 * CardTenderTerminal over a folder, lets selling() put a signed-in shell on top of it, scans milk
 * and opens the payment. A driven charge goes through the simulated terminal or the local HTTP
 * endpoints, and its polling moves only when the test advances the fake timers, each time after
 * waiting for the step before to happen. The cart, timers and register belong to the fixture and
 * are shared by the rounds of a test, so the cart is emptied and sales are counted from a starting
 * number. The shell must be deleted before the terminal it uses.
 */
#include "data/customers/customer_repository.h"
#include "data/customers/customer_service.h"
#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/shifts/shift_repository.h"
#include "data/sync/sync_server_address.h"
#include "data/terminal/charge_journal.h"
#include "data/terminal/mercado_pago_point_terminal.h"
#include "data/terminal/simulated_terminal.h"
#include "data/terminal/terminal_checkout.h"
#include "domain/base/json.h"
#include "domain/cash/currency_catalog.h"
#include "domain/sale/cart.h"
#include "services/card_terminal.h"
#include "support/fake_timers.h"
#include "support/local_http_server.h"
#include "support/shop_register.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/payment/payment_panel.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/shell_screens.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The business's terminal endpoints as a linked provider answers them: the charge is taken for
// a device, and its query answers how it ended; an outage answers every send 503.
class CardTenderEndpoints
{
public:
    CardTenderEndpoints()
    {
        server.server().Post("/payments/terminal/charges",
                             [this](const httplib::Request &request, httplib::Response &response) {
                                 // Counted before the outage is looked at, so refused sends are
                                 // counted too; the test without an answer follows the retries by
                                 // this number.
                                 ++sends;
                                 if (outage) {
                                     response.status = 503;
                                     return;
                                 }
                                 // The answer repeats the id and the amount it was sent and says
                                 // pending, so the outcome is learned only through the query
                                 // below.
                                 const Json body = parseJson(request.body);
                                 response.set_content(chargeJson(body["chargeId"].get<std::string>(),
                                                                 body["amount"].get<qint64>(), "pending"),
                                                      "application/json");
                             });
        // The pattern captures the charge's id from the path. The amount is fixed at 2500 cents,
        // the price of the one milk that the tests with a linked terminal sell.
        server.server().Get(R"(/payments/terminal/charges/([0-9A-Z]+))",
                            [this](const httplib::Request &request, httplib::Response &response) {
                                response.set_content(chargeJson(request.matches[1], 2500, finalStatus),
                                                     "application/json");
                            });
        // Started last, when both routes are in place, so no request can arrive before its
        // handler.
        server.start();
    }

    // Only an approval carries an authorization and a payment id. The recorded reference is made
    // of these two, "aut:483920 pago:PAY-9".
    std::string chargeJson(const std::string &id, qint64 amount, const std::string &status) const
    {
        Json charge{{"chargeId", id}, {"amount", amount}, {"status", status}, {"orderId", "ORD-1"}};
        if (status == "approved") {
            charge["authorization"] = "483920";
            charge["paymentId"] = "PAY-9";
        }
        return dumpJson(charge);
    }

    LocalHttpServer server;
    // Atomic, like outage, because the handlers run on the server's threads while the test reads
    // and writes from its own.
    std::atomic<int> sends = 0;
    std::atomic<bool> outage = false;
    // A plain string shared with the server's threads, so a test must set it before the first
    // charge is sent and leave it alone afterwards.
    std::string finalStatus = "approved";
};

// The order matters: the value is used as an index into the list of saved providers in
// CardTenderTerminal. A new provider needs its entry there at the same position.
enum class CardProvider { none, clip, simulated, linked };

// The register's own card terminal over the test's folder: no settings file at all for `none`,
// otherwise the provider saved in it; a linked provider charges through the local endpoints.
struct CardTenderTerminal
{
    // The factory lambda keeps references to the timers and the endpoints, so both must outlive
    // this object. It builds a simulated terminal for that provider and the HTTP client for
    // whatever other one it is asked for.
    CardTenderTerminal(const QTemporaryDir &dir, const Clock &clock, FakeTimerFactory &timers,
                       CardProvider provider, CardTenderEndpoints &endpoints)
        : terminal(
            {dir.filePath(QStringLiteral("terminal.json")),
             dir.filePath(QStringLiteral("terminal-cobros.json")),
             [&timers, &endpoints](const TerminalSettings &settings) -> std::unique_ptr<SimulatableTerminal> {
                 if (settings.provider == TerminalProvider::simulated) {
                     return std::make_unique<SimulatedTerminal>();
                 }
                 return std::make_unique<MercadoPagoPointTerminal>(
                     SyncServerAddress::parse(endpoints.server.base()), QStringLiteral("tok"),
                     QStringLiteral("N950__SBX1"), false, timers);
             },
             clock, timers, random})
    {
        // Parallel to CardProvider: linked has the value 3 and so picks the fourth entry. The
        // entry for none keeps the positions aligned and is never saved.
        const TerminalProvider saved[] = {TerminalProvider::none, TerminalProvider::clip,
                                          TerminalProvider::simulated, TerminalProvider::mercadoPagoPoint};
        if (provider != CardProvider::none) {
            terminal.store().save(TerminalSettings{.provider = saved[static_cast<int>(provider)]});
        }
        // Comes after the save, so that the terminal opens with the provider already in its
        // settings.
        terminal.open();
    }

    // Declared before terminal, which is given it during construction.
    FakeRandom random;
    CardTerminal terminal;
};

class CardTenderShellTest : public ::testing::Test, public ShopRegister
{
protected:
    // Deletes the window of a test that did not do so itself. A test that deletes it earlier has
    // to set the pointer to nullptr, or it would be deleted twice.
    ~CardTenderShellTest() override { delete window; }

    // Builds a window with a shell over the given terminal, signs the owner in and returns the
    // sale screen ready for a scan. The result is null when some other screen is current, so
    // callers assert on it before going on.
    SaleScreen *selling(CardTerminal &terminal)
    {
        window = new QWidget;
        window->resize(1280, 800);
        auto *wiring = new ShellWiring(
            ShellAccount{QStringLiteral("Abarrotes Lupita"), std::nullopt, std::nullopt}, window);
        // The register and the cart belong to the fixture, not to the shell; whatever is in the
        // cart is still there for the next shell.
        ShellInputs inputs{.reg = *reg, .cart = cart};
        inputs.cardTerminal = &terminal;
        shell = new RegisterShell(std::move(inputs), wiring->screens(), window);
        shell->resize(window->size());
        window->show();
        QApplication::setActiveWindow(window);
        // The register is shared by all rounds of a test, so only the first one finds no open
        // shift and opens it.
        if (!reg->shifts().currentOpen()) {
            reg->shifts().open(owner.id, owner.name, 50000);
        }
        shell->signIn(owner);
        QTest::qWait(50);
        auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
        if (screen != nullptr) {
            // The keyboard helpers write to whichever widget has the focus, so the capture field
            // must have it before scanMilk() types a code.
            screen->focusCapture();
        }
        return screen;
    }

    // Several widgets may carry the same key, such as one that is hidden beside its replacement.
    // Only a visible one is returned, the last if there are more, and nullptr if there is none.
    QWidget *shown(const QString &key) const
    {
        QWidget *control = nullptr;
        for (QWidget *found : window->findChildren<QWidget *>(key)) {
            if (found->isVisible()) {
                control = found;
            }
        }
        return control;
    }

    // Joins the non-empty labels under a control with spaces, so a message spread over several
    // labels can be compared as one string. A control that is not shown gives an empty string,
    // which the tests also use to tell that it is absent.
    QString shownText(const QString &key) const
    {
        QWidget *control = shown(key);
        if (control == nullptr) {
            return {};
        }
        QStringList texts;
        for (const LTextLabel *label : control->findChildren<LTextLabel *>()) {
            if (!label->text().isEmpty()) {
                texts << label->text();
            }
        }
        return texts.join(QLatin1Char(' '));
    }

    // Sends the key to the focused widget, as a keyboard would, so the focus left by the step
    // before decides who gets it. The short wait runs the events that the key sets off.
    static void press(Qt::Key key)
    {
        QTest::keyClick(QApplication::focusWidget(), key);
        QTest::qWait(30);
    }

    static void type(const QString &text)
    {
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::qWait(30);
    }

    // Types the code and ends it with Enter, as a scanner does. Each scan adds 2500 cents, so two
    // of them make a sale of 5000.
    void scanMilk()
    {
        type(QStringLiteral("7501"));
        press(Qt::Key_Return);
    }

    std::vector<std::string> cardPayments()
    {
        // json_each turns the payments of a sale into one row each, so a sale paid with card and
        // cash contributes only its card row.
        SQLite::Statement payments(reg->database().connection(),
                                   "SELECT json_extract(p.value, '$.reference') FROM events, "
                                   "json_each(events.payload, '$.payments') AS p WHERE events.type = "
                                   "'sale.recorded' AND json_extract(p.value, '$.method') = 'card'");
        std::vector<std::string> references;
        while (payments.executeStep()) {
            references.push_back(payments.getColumn(0).getString());
        }
        return references;
    }

    // COUNT gives one row even when nothing matches, so a single step is enough and the result is
    // then 0. Earlier rounds on the same register are included.
    int salesRecorded()
    {
        SQLite::Statement count(reg->database().connection(),
                                "SELECT COUNT(*) FROM events WHERE type = 'sale.recorded'");
        count.executeStep();
        return count.getColumn(0).getInt();
    }

    Cart cart;
    FakeTimerFactory timers;
    QWidget *window = nullptr;
    RegisterShell *shell = nullptr;
};

// Without a terminal the register drives (no settings file, the default, or a Clip), a card is
// charged on the stand-alone terminal and typed in: F2, the voucher's number, F12.
TEST_F(CardTenderShellTest, withoutADrivenTerminalACardIsTypedInWithItsVoucher)
{
    for (const CardProvider provider : {CardProvider::none, CardProvider::clip}) {
        SCOPED_TRACE(provider == CardProvider::none ? "no terminal.json" : "clip");
        const QTemporaryDir folder;
        CardTenderEndpoints endpoints;
        CardTenderTerminal card(folder, clock, timers, provider, endpoints);
        // The second round starts with the sale of the first already recorded, so the test looks
        // for one more and not for a total of one.
        const int before = salesRecorded();
        ASSERT_NE(selling(card.terminal), nullptr);
        scanMilk();
        // The first F12 leaves the cart for the payment, F2 changes it to card, and the F12 after
        // the number completes the sale.
        press(Qt::Key_F12);
        press(Qt::Key_F2);
        EXPECT_FALSE(shownText(QStringLiteral("pago-campo-aut")).isEmpty());
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("pago-aut"))
            << "the voucher's number is typed at once";
        type(QStringLiteral("483920"));
        press(Qt::Key_F12);
        ASSERT_TRUE(QTest::qWaitFor([&] { return salesRecorded() == before + 1; }, 5000));
        // The typed number is recorded behind the prefix "Aut. ", unlike the "aut:" and "pago:"
        // form that a driven terminal's charge gets.
        EXPECT_EQ(cardPayments().back(), "Aut. 483920");
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("terminal-cobros.json"))))
            << "no charge was journalled";
        // Deleted here because the terminal and the folder, both local to the round, are destroyed
        // right after it; the fixture's destructor would come too late.
        delete window;
        window = nullptr;
        cart.clear();
    }
}

// A driven terminal charges the card at F12; only an approval becomes a payment, and every other
// ending says what happened and leaves nothing open, except an unknown one, which stays to be
// reconciled.
TEST_F(CardTenderShellTest, aDrivenTerminalSaysHowTheChargeEndedAndRecordsOnlyAnApproval)
{
    // One row is one ending. A null panelText stands for an approval, whose reference is then
    // compared; open is the number of journal entries still unresolved at the end.
    struct Row
    {
        const char *name;
        CardProvider provider;
        TerminalChargeStatus ending;
        bool noAnswer;
        const char *panelText;
        const char *reference;
        std::size_t open;
    };
    const Row rows[] = {
        {"simulated, approved", CardProvider::simulated, TerminalChargeStatus::approved, false, nullptr,
         "aut:100001 pago:SIMPAY-SIM-1", 0},
        {"simulated, declined", CardProvider::simulated, TerminalChargeStatus::declined, false,
         "Rechazada. Rechazada en la terminal.", nullptr, 0},
        {"simulated, canceled", CardProvider::simulated, TerminalChargeStatus::canceled, false,
         "Cancelada. No se cobró.", nullptr, 0},
        {"simulated, expired", CardProvider::simulated, TerminalChargeStatus::expired, false,
         "Venció sin que se pasara la tarjeta. No se cobró.", nullptr, 0},
        {"linked, approved", CardProvider::linked, TerminalChargeStatus::approved, false, nullptr,
         "aut:483920 pago:PAY-9", 0},
        {"linked, declined", CardProvider::linked, TerminalChargeStatus::declined, false,
         "Rechazada. Rechazada en la terminal.", nullptr, 0},
        {"linked, canceled", CardProvider::linked, TerminalChargeStatus::canceled, false,
         "Cancelada. No se cobró.", nullptr, 0},
        {"linked, expired", CardProvider::linked, TerminalChargeStatus::expired, false,
         "Venció sin que se pasara la tarjeta. No se cobró.", nullptr, 0},
        {"linked, no answer", CardProvider::linked, TerminalChargeStatus::pending, true,
         "No hubo respuesta de la terminal. El cobro quedó por conciliar: no lo cobres otra vez.", nullptr,
         1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QTemporaryDir folder;
        CardTenderEndpoints endpoints;
        // The linked terminal learns its ending from the endpoint, so the status must be in place
        // before the shell can send a charge.
        endpoints.finalStatus = terminalChargeStatusName(row.ending).toStdString();
        endpoints.outage = row.noAnswer;
        CardTenderTerminal card(folder, clock, timers, row.provider, endpoints);
        const int before = salesRecorded();
        ASSERT_NE(selling(card.terminal), nullptr);
        scanMilk();
        press(Qt::Key_F12);
        press(Qt::Key_F2);
        // The voucher field belongs to cards typed in by hand; a terminal that the register drives
        // supplies the authorization itself.
        EXPECT_TRUE(shownText(QStringLiteral("pago-campo-aut")).isEmpty()) << "no voucher to type";
        press(Qt::Key_F12);
        ChargeJournal &journal = *card.terminal.journal();
        if (row.noAnswer) {
            // During the outage each send is refused with 503 and tried again until the attempts
            // run out. Each round waits for the server to have counted that very send before it
            // moves the time.
            for (int send = 1; send <= TerminalCheckout::sendAttempts; ++send) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return endpoints.sends == send; }, 5000));
                // Nothing is awaited after the last attempt. The pauses before it grow with the
                // number of the send: one poll interval after the first, two after the second.
                if (send < TerminalCheckout::sendAttempts) {
                    // The pause is armed once the failed send's answer is read, which a loaded
                    // machine may do after the server counted the send: time moved on before it
                    // would be lost.
                    const std::chrono::milliseconds pause = TerminalCheckout::pollInterval * send;
                    ASSERT_TRUE(QTest::qWaitFor([&] { return timers.hasActive(pause); }, 5000));
                    timers.advance(pause);
                }
            }
        } else {
            // The charge must be journalled as pending before it can be ended or polled; advancing
            // the timers sooner would pass over a poll that is not armed yet.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const std::vector<ChargeJournalEntry> open = journal.unresolved();
                    return !open.empty() && open.front().state == JournalState::pending;
                },
                5000));
            // The simulated terminal approves by itself when polled, so the other endings are
            // forced on it by the charge's id. The linked one needs no such step, as its endpoint
            // already answers with the row's ending.
            if (row.provider == CardProvider::simulated && row.ending != TerminalChargeStatus::approved) {
                waitForTask(card.terminal.checkout()->terminal().simulate(
                    journal.unresolved().front().chargeId, row.ending));
            }
            // Gives the checkout at most two polls and stops as soon as nothing is unresolved. The
            // result of the wait is ignored because the checks after the loop decide.
            for (int poll = 0; poll < 2 && !journal.unresolved().empty(); ++poll) {
                timers.advance(TerminalCheckout::pollInterval);
                [[maybe_unused]] const bool ended =
                    QTest::qWaitFor([&] { return journal.unresolved().empty(); }, 1000);
            }
        }
        if (row.panelText != nullptr) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return shown(QStringLiteral("cobro-error")) != nullptr; }, 5000));
            EXPECT_EQ(shownText(QStringLiteral("cobro-error")), QString::fromUtf8(row.panelText));
            // A moment more for events, so that a sale recorded late would still be caught by the
            // count below.
            QTest::qWait(50);
            EXPECT_EQ(salesRecorded(), before) << "no payment was taken";
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return salesRecorded() == before + 1; }, 5000));
            EXPECT_EQ(cardPayments().back(), row.reference);
        }
        // Zero for every ending that is known, approval included, and one for the charge without
        // an answer, which must stay on record since the card may have been charged.
        EXPECT_EQ(journal.unresolved().size(), row.open);
        if (row.panelText != nullptr) {
            // Esc leaves the payment that is still open after a failed charge; after an approval
            // the sale is complete and there is nothing to leave.
            press(Qt::Key_Escape);
        }
        delete window;
        window = nullptr;
        cart.clear();
    }
}

// A shop that sells on credit to Rosa, and a payment of two litres of milk whose first $20.00 the
// simulated terminal charged: the charge waits in the journal, approved, for its sale.
struct ChargedCardTest : CardTenderShellTest
{
    ChargedCardTest()
    {
        // Reads the stored settings, switches the two flags and saves the whole record, so the
        // shop keeps its other settings. Both are set before a shell exists, so the payment is
        // built with credit available.
        BusinessSettings settings = *reg->settings().read();
        settings.customersEnabled = true;
        settings.creditEnabled = true;
        reg->settings().save(settings);
        CustomerRepository &ledger = customerServiceFor(*reg).repository();
        // The customer is recorded as an event and the callback applies it to the ledger, so the
        // log and the balances agree. The limit is 100000 cents, far above the 3000 that the test
        // puts on credit.
        reg->record(EventType::customerSaved,
                    Json{{"customerId", "c-rosa"}, {"name", "Rosa Díaz"}, {"creditLimit", 100000}},
                    [&ledger](const Event &event) { ledger.applyEvent(event); });
    }

    // The shell goes before the terminal it was handed.
    ~ChargedCardTest() override
    {
        delete window;
        // The base destructor deletes window again, and a null pointer makes that harmless. It
        // could not do the job alone, because it runs after this class's own members, the terminal
        // among them, are gone.
        window = nullptr;
    }

    // Leaves a payment of 5000 cents half paid: 2000 charged on the card and 3000 still to pay.
    // Its assertions return only from this helper, so a test goes on to its next line even if one
    // of them fails.
    void chargeTwentyOnTheTerminal()
    {
        ASSERT_NE(selling(card.terminal), nullptr);
        scanMilk();
        scanMilk();
        press(Qt::Key_F12);
        press(Qt::Key_F2);
        auto *amount = qobject_cast<QLineEdit *>(shown(QStringLiteral("pago-importe")));
        ASSERT_NE(amount, nullptr);
        amount->setFocus();
        // The field offers an amount already; selecting it makes the typed 20 take its place
        // instead of being added to its digits.
        amount->selectAll();
        type(QStringLiteral("20"));
        press(Qt::Key_F12);
        ChargeJournal &journal = *card.terminal.journal();
        // Each round waits until the poll is armed, advances exactly one interval and looks for
        // the tender. Time advanced before the timer exists would be lost, so a few rounds are
        // allowed.
        for (int poll = 0; poll < 4 && panelTenders() == 0; ++poll) {
            [[maybe_unused]] const bool asked =
                QTest::qWaitFor([&] { return timers.hasActive(TerminalCheckout::pollInterval); }, 1000);
            timers.advance(TerminalCheckout::pollInterval);
            [[maybe_unused]] const bool taken = QTest::qWaitFor([&] { return panelTenders() == 1; }, 1000);
        }
        ASSERT_EQ(panelTenders(), 1u);
        // Approved and yet unresolved: the money is taken, but the sale it belongs to is not
        // recorded while part of the total is still due.
        ASSERT_EQ(journal.unresolved().size(), 1u);
        ASSERT_EQ(journal.unresolved().front().state, JournalState::approved);
    }

    // Gives 0 without a window or without a payment panel, so the polling loop can ask at any
    // moment, even while the panel is being replaced.
    std::size_t panelTenders() const
    {
        auto *panel = window != nullptr ? window->findChild<PaymentPanel *>() : nullptr;
        return panel != nullptr ? panel->logic().tenders().size() : 0;
    }

    // The methods and amounts of the last sale's payments, as recorded.
    std::vector<std::pair<std::string, qint64>> lastSalePayments()
    {
        // The highest sequence among the sale events picks the newest sale, and json_each lists
        // its payments. Amounts are in cents.
        SQLite::Statement payments(
            reg->database().connection(),
            "SELECT json_extract(p.value, '$.method'), json_extract(p.value, '$.amount') "
            "FROM events, json_each(events.payload, '$.payments') AS p WHERE "
            "events.sequence = (SELECT MAX(sequence) FROM events WHERE type = "
            "'sale.recorded')");
        std::vector<std::pair<std::string, qint64>> found;
        while (payments.executeStep()) {
            found.emplace_back(payments.getColumn(0).getString(), payments.getColumn(1).getInt64());
        }
        return found;
    }

    // Declared before card, whose terminal factory refers to it. The provider is simulated, so no
    // charge is sent to these endpoints here.
    CardTenderEndpoints endpoints;
    CardTenderTerminal card{dir, clock, timers, CardProvider::simulated, endpoints};
};

// "Elegir cliente" closes the payment to choose the customer: the card already charged comes back
// with it, so the sale records the card and only the rest on Rosa's credit, and the charge is
// settled with the sale.
TEST_F(ChargedCardTest, choosingTheCustomerKeepsTheCardAlreadyCharged)
{
    chargeTwentyOnTheTerminal();
    CustomerRepository &ledger = customerServiceFor(*reg).repository();
    // The balance is noted first, so the check at the end measures what this sale added and does
    // not depend on where Rosa started.
    const qint64 before = ledger.findById(QStringLiteral("c-rosa"))->balance;
    // F5 turns to credit, which needs a customer; the cart has none yet, so the button to choose
    // one is offered.
    press(Qt::Key_F5);
    ASSERT_NE(shown(QStringLiteral("cobro-elegir-cliente")), nullptr);
    QTest::mouseClick(shown(QStringLiteral("cobro-elegir-cliente")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("cliente-dialogo")) != nullptr; }, 5000));
    type(QStringLiteral("Rosa"));
    // Lets the search settle before Enter takes the customer it found.
    QTest::qWait(60);
    press(Qt::Key_Return);
    // The payment has been built anew for the chosen customer and shows the receiver's field, so
    // it came back on credit and not on its first tender.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("pago-rec")) != nullptr; }, 5000));
    ASSERT_EQ(cart.customerId(), QStringLiteral("c-rosa"));
    EXPECT_EQ(panelTenders(), 1u) << "the card charged is still a tender of the payment";
    EXPECT_NE(shown(QStringLiteral("quitar-pago-0")), nullptr);

    auto *receiver = qobject_cast<QLineEdit *>(shown(QStringLiteral("pago-rec")));
    ASSERT_NE(receiver, nullptr);
    receiver->setFocus();
    type(QStringLiteral("Rosa"));
    press(Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return salesRecorded() == 1; }, 5000));
    // Two milks are 5000 cents; 2000 were charged on the card, so credit takes 3000. Losing the
    // card on the way would put all 5000 on Rosa's account.
    EXPECT_EQ(lastSalePayments(),
              (std::vector<std::pair<std::string, qint64>>{{"card", 2000}, {"credit", 3000}}));
    EXPECT_EQ(ledger.findById(QStringLiteral("c-rosa"))->balance, before + 3000);
    ChargeJournal &journal = *card.terminal.journal();
    EXPECT_TRUE(journal.unresolved().empty()) << "the charge was settled with its sale";
}

// Going back would take the charged card off the sale with nothing to give the money back: Esc and
// the close button say so and keep the payment; the rest paid in cash records both tenders.
TEST_F(ChargedCardTest, goingBackKeepsTheCardAlreadyCharged)
{
    chargeTwentyOnTheTerminal();
    press(Qt::Key_Escape);
    // The dialog's close button is still visible, which shows that Esc did not leave, and it is
    // the next way out to be tried.
    ASSERT_NE(shown(QStringLiteral("dialog-close")), nullptr) << "Esc left the payment";
    QTest::mouseClick(shown(QStringLiteral("dialog-close")), Qt::LeftButton);
    QTest::qWait(60);
    ASSERT_NE(shown(QStringLiteral("cobro")), nullptr) << "the close button left the payment";
    EXPECT_EQ(panelTenders(), 1u);
    EXPECT_EQ(shownText(QStringLiteral("cobro-error")),
              QStringLiteral("Ya se cobró con tarjeta en la terminal: termina la venta o quita ese pago "
                             "antes de volver al carrito."));

    press(Qt::Key_F1);
    // 30 pesos are the 3000 cents still due, so the cash covers the rest exactly and Enter
    // completes the sale.
    type(QStringLiteral("30"));
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return salesRecorded() == 1; }, 5000));
    EXPECT_EQ(lastSalePayments(),
              (std::vector<std::pair<std::string, qint64>>{{"card", 2000}, {"cash", 3000}}));
    // The refused attempts to leave did not harm the charge: it is settled with the sale like that
    // of an uninterrupted payment.
    EXPECT_TRUE(card.terminal.journal()->unresolved().empty());
}

// The register may close while a payment is open: the payment is dropped, nothing of the gone
// shell is touched.
TEST_F(CardTenderShellTest, aShellClosedWhileItsPaymentIsOpenDropsThePayment)
{
    CardTenderEndpoints endpoints;
    CardTenderTerminal card(dir, clock, timers, CardProvider::none, endpoints);
    ASSERT_NE(selling(card.terminal), nullptr);
    scanMilk();
    press(Qt::Key_F12);
    ASSERT_NE(window->findChild<PaymentPanel *>(), nullptr);
    delete window;
    window = nullptr;
    // Runs the event loop after the shell is gone, so that work it left pending gets its chance to
    // run while the test is still watching.
    QTest::qWait(50);
    EXPECT_EQ(salesRecorded(), 0);
}

// "Otro pago" opens the payment on the tender this shop's customers pay such an amount with.
TEST_F(CardTenderShellTest, anotherPaymentOpensOnTheTenderTheShopsCustomersMostLikelyUse)
{
    CardTenderEndpoints endpoints;
    CardTenderTerminal card(dir, clock, timers, CardProvider::none, endpoints);
    ASSERT_NE(selling(card.terminal), nullptr);
    // The forecast of the tender comes from the shop's sales intelligence, so the test waits until
    // that is loaded before it sells anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reg->intelligence().isLoaded(); }, 5000));
    // Asks the panel that is open at the moment of the call; without one it gives an empty string,
    // which matches no tender.
    const auto panelMethod = [this] {
        auto *panel = window->findChild<PaymentPanel *>();
        return panel != nullptr ? panel->logic().method() : QString();
    };
    const auto otherPayment = [this] {
        QTest::mouseClick(shown(QStringLiteral("cobro-otro")), Qt::LeftButton);
        QTest::qWait(30);
    };

    scanMilk();
    otherPayment();
    EXPECT_EQ(panelMethod(), QStringLiteral("cash")) << "with no history, cash";
    // The first round pays in the panel that "Otro pago" has just opened, so it neither scans nor
    // presses F12 to open one. The vouchers are 483920, 483921 and 483922, one for each sale.
    for (int sale = 0; sale < 3; ++sale) {
        if (sale > 0) {
            scanMilk();
            press(Qt::Key_F12);
        }
        press(Qt::Key_F2);
        type(QStringLiteral("48392") + QString::number(sale));
        press(Qt::Key_F12);
        ASSERT_TRUE(QTest::qWaitFor([&] { return salesRecorded() == sale + 1; }, 5000));
        QTest::qWait(50);
    }

    scanMilk();
    press(Qt::Key_F12);
    EXPECT_EQ(panelMethod(), QStringLiteral("cash")) << "the charge key charges in cash, as it says";
    // No tender has been taken in this payment, so Esc goes back to the cart with the milk still
    // in it, and the other way into the payment can be tried on the same sale.
    press(Qt::Key_Escape);
    otherPayment();
    // Three sales of the same amount were all paid by card, which is enough to put card ahead of
    // the cash offered without history.
    EXPECT_EQ(panelMethod(), QStringLiteral("card"));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("pago-aut"));
    type(QStringLiteral("555111"));
    press(Qt::Key_F12);
    // Three sales from the loop and this one; the payment that was left with Esc recorded nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return salesRecorded() == 4; }, 5000));
    EXPECT_EQ(cardPayments().back(), "Aut. 555111");
}

} // namespace
