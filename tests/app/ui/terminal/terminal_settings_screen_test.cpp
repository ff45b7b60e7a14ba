/*
 * Drives the card terminal settings screen through its own controls, found by object name, and
 * checks the results on screen, in the settings store, in the charge journal and at loopback
 * servers. A test prepares the stored settings, journal or account first, then opens the screen,
 * acts with type() and press(), and reads back with textOf(), noteOf() and fieldText(). Simulated
 * charges move on when the fake timers are advanced, while server answers come through the real
 * event loop and have to be waited for. The second fixture puts a CardTerminal over the same two
 * files, to test saves while a charge is still open.
 */
#include "ui/terminal/terminal_settings_screen.h"

#include "app/ui/design/design_fixture.h"
#include "data/sync/sync_server_address.h"
#include "data/terminal/charge_journal.h"
#include "data/terminal/mercado_pago_point_terminal.h"
#include "data/terminal/simulated_terminal.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"
#include "services/card_terminal.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/fake_timers.h"
#include "support/local_http_server.h"
#include "support/screen_sheet.h"
#include "support/terminal_account_server.h"
#include "support/window_keys.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/frames/l_setup.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/tokens/l_text_label.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace std::chrono_literals;

class TerminalSettingsScreenTest : public DesignFixture
{
protected:
    // Declared first because journalPath and store take their paths from it: members are built in
    // this order and destroyed in reverse, so the folder outlives both.
    QTemporaryDir dir;
    QString journalPath = dir.filePath(QStringLiteral("terminal-cobros.json"));
    TerminalSettingsStore store{dir.filePath(QStringLiteral("terminal.json"))};
    // Null until open() makes one, unless the test has put its own here first. A test that wants
    // the file on disk read anew resets it before opening.
    std::shared_ptr<ChargeJournal> journal;
    FakeClock clock;
    FakeTimerFactory timers;
    FakeRandom random;
    CurrencyCatalog currencies;
    // What the screen passed to afterSave, in order, so a refused save leaves it empty.
    std::vector<TerminalSettings> saved;
    // The business's account on a loopback server; none for a register without a server token.
    std::shared_ptr<MercadoPagoPointAccount> account;

    // Builds the screen in a window of the given size and returns it settled. A journal already
    // present is reused, so charges a test added beforehand are the ones the screen lists.
    TerminalSettingsScreen *open(QSize size = {1280, 800})
    {
        if (!journal) {
            journal = std::make_shared<ChargeJournal>(journalPath);
        }
        QWidget *window = makeWindow(size);
        // The journal goes in as a callback that reads the member at each call. The terminal
        // factory ignores the settings it gets, so a screen built here has a simulated terminal
        // whichever provider is chosen, and no test charge goes out to a server.
        TerminalSettingsInputs inputs{
            .store = store,
            .journal = [this] { return journal; },
            .makeTerminal = [](const TerminalSettings &) { return std::make_unique<SimulatedTerminal>(); },
            .clock = clock,
            .timers = timers,
            .random = random,
            .account = account};
        inputs.afterSave = [this](const TerminalSettings &settings) { saved.push_back(settings); };
        auto *screen = new TerminalSettingsScreen(
            std::move(inputs), currencies, [] {}, window);
        screen->resize(size);
        screen->show();
        settle();
        return screen;
    }

    // Replaces the stored settings as a whole: the provider is simulated and the rest, the
    // commission included, falls back to its default. Call it before open() for the screen to
    // start from it.
    void useSimulated()
    {
        TerminalSettings settings;
        settings.provider = TerminalProvider::simulated;
        store.save(settings);
    }

    // Returns the shown widget of that name and type, or null, which is a normal answer that tests
    // use to check for absence. It waits only while some match is on its way to being shown; with
    // no match, or only deliberately hidden ones, it returns without using up the five seconds.
    template <typename T = QWidget> T *find(const QString &key)
    {
        settle();
        // Rebuilt controls replace hidden ones that are still waiting to be deleted. One a rebuild
        // has just placed may wait for the event loop's next turn to be shown: it is there.
        T *found = nullptr;
        // The wait's own result is not needed: found is set on success, and stays null both when
        // nothing is coming and when time runs out.
        [[maybe_unused]] const bool settled = QTest::qWaitFor(
            [&] {
                bool coming = false;
                for (T *widget : _window->findChildren<T *>(key)) {
                    // Asks whether the widget would show if the window did, so the answer depends
                    // on the widget and its parents inside the window, not on the window's own
                    // state.
                    if (widget->isVisibleTo(_window.get())) {
                        found = widget;
                        return true;
                    }
                    coming = coming || !isHiddenOnPurpose(widget);
                }
                return !coming;
            },
            5000);
        return found;
    }

    // Hidden by a rebuild or a stack, as opposed to not shown yet.
    bool isHiddenOnPurpose(const QWidget *widget) const
    {
        // A hidden parent hides its children, so the walk goes up to the window. isHidden() alone
        // is not enough: a child added to a parent already on screen is also hidden until it is
        // first shown, but without the attribute that an explicit show or hide sets.
        for (; widget != nullptr && widget != _window.get(); widget = widget->parentWidget()) {
            if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
                return true;
            }
        }
        // Null means the walk ran out of parents without meeting the window, so the widget is no
        // longer part of it and nothing is worth waiting for.
        return widget == nullptr;
    }

    // The text of a shown field; a missing field fails the test instead of ending the program.
    QString fieldText(const QString &key)
    {
        auto *field = find<QLineEdit>(key);
        if (field == nullptr) {
            ADD_FAILURE() << key.toStdString() << " is not shown";
            // Not empty on purpose: a check that the field is empty then fails too, instead of
            // passing for want of a field.
            return QStringLiteral("(no field)");
        }
        return field->text();
    }

    // Replaces the text with key events, so the field's own input handling runs as it would for a
    // person; setText() would go round it. A failed ASSERT here leaves only this helper, and the
    // calling test carries on.
    void type(const QString &key, const QString &text)
    {
        auto *field = find<QLineEdit>(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // Insists on a shown, enabled control, because a click on a disabled one would be lost and the
    // test would fail later for a less obvious reason. It settles the screen afterwards but does
    // not wait for a server: follow it with shows() when the outcome depends on an answer.
    void press(const QString &key)
    {
        auto *button = find(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        ASSERT_TRUE(button->isEnabled()) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // Empty both for an empty label and for none shown, so compare it with real text, or use
    // find() when the presence of the label is the point.
    QString textOf(const QString &key)
    {
        auto *label = find<LTextLabel>(key);
        return label != nullptr ? label->text() : QString();
    }

    // Until the loopback server's answer has been shown.
    bool shows(const QString &key, const QString &text)
    {
        // The name is looked up afresh on each round, as a label and as a note, because an answer
        // can rebuild the screen and replace the widget that was there. False after five seconds
        // without a match.
        return QTest::qWaitFor(
            [&] {
                settle();
                return textOf(key) == text || noteOf(key) == text;
            },
            5000);
    }

    // Like textOf(), empty when no such note is shown, so comparing with an empty string checks
    // that there is no message.
    QString noteOf(const QString &key)
    {
        auto *note = find<LNote>(key);
        return note != nullptr ? note->text() : QString();
    }

    // Lets the simulated terminal answer its polls until the test charge ends.
    void runTestCharge()
    {
        // Ten polls, 20 seconds of fake time, is a ceiling: a charge that never ends leaves the
        // loop, and the caller's check of the result reports it.
        for (int poll = 0; poll < 10 && find(QStringLiteral("terminal-test-progress")) != nullptr; ++poll) {
            timers.advance(2s);
            settle();
        }
    }
};

} // namespace

// Commissions are stored in basis points, hundredths of a percent: "4,5 %" is read with its comma,
// space and sign as 4.5 and stored as 450, and "12" becomes 1200. "4.065" would need half a basis
// point and is refused, as is "100". A refusal must leave the stored value alone and not call
// afterSave.
TEST_F(TerminalSettingsScreenTest, savesTheCommissionAsTypedOnlyWhenItReads)
{
    useSimulated();
    struct Row
    {
        const char *typed;
        // Basis points expected in the store, or nullopt when the text must be refused.
        std::optional<qint64> saved;
    };
    const Row rows[] = {
        {"4,5 %", 450}, {"3,5", 350}, {"12", 1200}, {"4.065", std::nullopt}, {"100", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        // Each row starts from default settings again. Without this the row after "12" would open
        // on 12 rather than 4.06, and a refused row could not be told from one that kept the
        // previous row's value.
        saved.clear();
        store.save(TerminalSettings{.provider = TerminalProvider::simulated});
        TerminalSettingsScreen *screen = open();
        EXPECT_EQ(fieldText(QStringLiteral("terminal-fee")), QStringLiteral("4.06"));
        type(QStringLiteral("terminal-fee"), QString::fromUtf8(row.typed));
        press(QStringLiteral("terminal-save"));
        if (row.saved) {
            EXPECT_EQ(store.read().feeBasisPoints, *row.saved);
            ASSERT_EQ(saved.size(), 1u) << "a save rebuilds the sale's checkout once";
            EXPECT_EQ(saved.front().feeBasisPoints, *row.saved);
            EXPECT_EQ(noteOf(QStringLiteral("terminal-notice")), QStringLiteral("Configuración guardada."));
        } else {
            EXPECT_EQ(store.read().feeBasisPoints, TerminalSettings::defaultFeeBasisPoints);
            EXPECT_TRUE(saved.empty());
            EXPECT_EQ(noteOf(QStringLiteral("terminal-error")),
                      QStringLiteral("La comisión debe ser un porcentaje, p. ej. 4.06"));
        }
        delete screen;
    }
}

// A choice of provider lives in the screen alone until it is saved: after the press on clip the
// store still says simulated, although the simulated card and the commission field have already
// gone from the screen.
TEST_F(TerminalSettingsScreenTest, choosingAnotherProviderDropsTheSimulatedChoiceUntilSaved)
{
    useSimulated();
    TerminalSettingsScreen *screen = open();
    auto *simulated = find<LChoiceCard>(QStringLiteral("terminal-provider-simulated"));
    ASSERT_NE(simulated, nullptr);
    EXPECT_TRUE(simulated->isSelectedCard());
    auto *mercadoPago = find<LChoiceCard>(QStringLiteral("terminal-provider-mercadoPagoPoint"));
    ASSERT_NE(mercadoPago, nullptr);
    EXPECT_FALSE(mercadoPago->isEnabled()) << "no account reachable from this register";
    // The cards are looked up by name again after this press, since choosing a provider rebuilds
    // them and the pointers taken above may no longer be good.
    press(QStringLiteral("terminal-provider-clip"));
    EXPECT_EQ(find(QStringLiteral("terminal-provider-simulated")), nullptr);
    EXPECT_EQ(find(QStringLiteral("terminal-fee")), nullptr);
    EXPECT_EQ(store.read().provider, TerminalProvider::simulated) << "nothing is saved before Guardar";
    press(QStringLiteral("terminal-save"));
    EXPECT_EQ(store.read().provider, TerminalProvider::clip);
    delete screen;
}

// Follows one approved charge from the typed text to the file. "$ 25,5" is read as 25.50 and
// journalled as 2550 hundredths.
TEST_F(TerminalSettingsScreenTest, aTestChargeOfTheTypedAmountIsApprovedAndSettledAtOnce)
{
    useSimulated();
    TerminalSettingsScreen *screen = open();
    type(QStringLiteral("terminal-test-amount"), QStringLiteral("$ 25,5"));
    press(QStringLiteral("terminal-test-charge"));
    ASSERT_NE(find(QStringLiteral("terminal-test-progress")), nullptr);
    // While the charge runs, its amount and the settings are locked, so neither can change under
    // it.
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("terminal-test-amount"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("terminal-save"))->isEnabled());
    runTestCharge();
    EXPECT_EQ(noteOf(QStringLiteral("terminal-test-result")),
              QStringLiteral("Aprobada. aut:100001 pago:SIMPAY-SIM-1 · tarjeta ****4242"));
    // This local name hides the fixture's open() for the rest of the test.
    ChargeJournal &open = *journal;
    EXPECT_TRUE(open.unresolved().empty()) << "an approved test charge never stays open";
    QFile file(journalPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Parsed from the file rather than asked of the journal object, which proves that the charge
    // reached the disk. The reference PRUEBA is what a test charge carries where it has no sale to
    // name.
    const Json written = Json::parse(file.readAll().toStdString());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0]["amount"], 2550);
    EXPECT_EQ(written[0]["saleReference"], "PRUEBA");
    delete screen;
}

// No amount is typed, so this also relies on the screen offering an initial amount that it accepts
// itself.
TEST_F(TerminalSettingsScreenTest, simulatingADeclineEndsTheTestChargeDeclined)
{
    useSimulated();
    TerminalSettingsScreen *screen = open();
    press(QStringLiteral("terminal-test-charge"));
    timers.advance(2s); // the first poll carries the charge the buttons act on
    settle();
    press(QStringLiteral("terminal-simulate-declined"));
    runTestCharge();
    EXPECT_EQ(noteOf(QStringLiteral("terminal-test-result")),
              QStringLiteral("Rechazada. Rechazada en la terminal."));
    delete screen;
}

// Zero, text that is no number, seven digits and a third decimal get the same message. One screen
// serves all four, so a refusal must leave the field and button usable, and none of them may start
// a charge or write to the journal.
TEST_F(TerminalSettingsScreenTest, refusesATestAmountThatDoesNotRead)
{
    useSimulated();
    TerminalSettingsScreen *screen = open();
    for (const char *typed : {"0", "abc", "1234567", "4.065"}) {
        SCOPED_TRACE(typed);
        type(QStringLiteral("terminal-test-amount"), QString::fromUtf8(typed));
        press(QStringLiteral("terminal-test-charge"));
        EXPECT_EQ(noteOf(QStringLiteral("terminal-error")),
                  QStringLiteral("Escribe un monto de prueba, p. ej. 1.00"));
        EXPECT_EQ(find(QStringLiteral("terminal-test-progress")), nullptr);
    }
    EXPECT_TRUE(journal->unresolved().empty());
    delete screen;
}

// Walks one unresolved charge through a blocked test charge, a close refused for lack of a reason,
// and a close that is accepted.
TEST_F(TerminalSettingsScreenTest, anOpenChargeBlocksTheTestChargeUntilClosedByHandWithAReason)
{
    useSimulated();
    journal = std::make_shared<ChargeJournal>(journalPath);
    // Added before the screen opens, and to the object the screen will be handed. No state is
    // given: the entry's default one already counts as unresolved.
    journal->add(ChargeJournalEntry{.chargeId = QStringLiteral("01J0000000000000000000000X"),
                                    .amount = 12345,
                                    .provider = QStringLiteral("Terminal simulada"),
                                    .createdAt = clock.now(),
                                    .note = QStringLiteral("Sin respuesta")});
    TerminalSettingsScreen *screen = open();
    const QString pending = QStringLiteral("pending-01J0000000000000000000000X");
    ASSERT_NE(find(pending), nullptr);
    // The expected amount goes through the shared formatter, so the test checks that the right
    // charge is listed without fixing how money is written.
    EXPECT_EQ(find<LTextLabel>(pending + QStringLiteral("-line"))->text(),
              formatMoneyCode(12345, currencies) + QStringLiteral(" · sin respuesta"));

    press(QStringLiteral("terminal-test-charge"));
    EXPECT_EQ(
        noteOf(QStringLiteral("terminal-error")),
        QStringLiteral("Hay 1 cobro(s) con terminal por conciliar. Resuélvelo abajo antes de cobrar otra "
                       "vez."));
    // Still one: the refusal comes before the new charge is written down, otherwise each blocked
    // attempt would add another charge to reconcile.
    EXPECT_EQ(journal->unresolved().size(), 1u) << "nothing new was journalled";

    press(pending + QStringLiteral("-cerrar"));
    press(QStringLiteral("terminal-close-yes"));
    EXPECT_FALSE(noteOf(QStringLiteral("terminal-error")).isEmpty()) << "a close needs its reason";
    ASSERT_NE(find(pending), nullptr);

    // The refused close left the charge in the list, so its button is there to open the question
    // again.
    press(pending + QStringLiteral("-cerrar"));
    type(QStringLiteral("terminal-close-reason"), QStringLiteral("Revisado en el panel"));
    press(QStringLiteral("terminal-close-yes"));
    EXPECT_EQ(noteOf(QStringLiteral("terminal-notice")), QStringLiteral("Cerrado."));
    EXPECT_EQ(find(pending), nullptr);
    EXPECT_TRUE(journal->unresolved().empty());
    delete screen;
}

// The journal file holds an array, as the test charge's own check reads it, so "{}" is valid JSON
// and still no journal. The file may hold charges nobody has reconciled, which is why it is
// renamed rather than overwritten.
TEST_F(TerminalSettingsScreenTest, aDamagedJournalIsMovedAsideOnlyAfterTheOwnerConfirms)
{
    {
        // The inner scope closes the file, and so flushes it, before open() builds the journal
        // that reads it.
        QFile file(journalPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    TerminalSettingsScreen *screen = open();
    ASSERT_NE(find(QStringLiteral("terminal-journal-damaged")), nullptr);
    // Only the start is compared, because the reason that follows comes from the reading error.
    EXPECT_TRUE(noteOf(QStringLiteral("terminal-error"))
                    .startsWith(QStringLiteral("No se pudo leer la bitácora de cobros: ")));

    press(QStringLiteral("terminal-journal-aside"));
    QTest::keyClick(find(QStringLiteral("terminal-journal-aside-dialog")), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(QFile::exists(journalPath)) << "dismissed: the damaged file stays where it was";
    ASSERT_NE(find(QStringLiteral("terminal-journal-damaged")), nullptr);

    press(QStringLiteral("terminal-journal-aside"));
    press(QStringLiteral("terminal-journal-aside-yes"));
    EXPECT_EQ(find(QStringLiteral("terminal-journal-damaged")), nullptr);
    EXPECT_FALSE(noteOf(QStringLiteral("terminal-notice")).isEmpty());
    // The end of the name varies, hence the wildcard. Exactly one match shows that the dismissed
    // question moved nothing.
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("terminal-cobros.json.danada-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.front()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{}")) << "kept as it was, never rewritten";
    delete screen;
}

// The terminal's two questions, reached by keys: each opens on its first field (its main answer when
// it has none), keeps Tab inside and gives the keyboard back to its button on Esc.
TEST_F(TerminalSettingsScreenTest, itsQuestionsHoldTheKeyboardAndGiveItBack)
{
    const QString pending = QStringLiteral("pending-01J0000000000000000000000X-cerrar");
    // One question and how to reach it: prepare sets up the files just before the screen opens,
    // opener names the button, and firstFocus the control that must have the keyboard once the
    // question is up.
    struct Row
    {
        const char *name;
        std::function<void()> prepare;
        QString opener;
        QString firstFocus;
    };
    const std::vector<Row> rows{
        {"close a charge by hand",
         [this] {
             useSimulated();
             journal = std::make_shared<ChargeJournal>(journalPath);
             journal->add(ChargeJournalEntry{.chargeId = QStringLiteral("01J0000000000000000000000X"),
                                             .amount = 12345,
                                             .provider = QStringLiteral("Terminal simulada"),
                                             .createdAt = clock.now()});
         },
         pending, QStringLiteral("terminal-close-reason")},
        {"move a damaged journal aside",
         [this] {
             // The row before left a working journal here, and open() would reuse it without
             // looking at the file. Opening the file for writing empties it, so that row's charge
             // goes too.
             journal.reset();
             QFile file(journalPath);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("{}");
         },
         QStringLiteral("terminal-journal-aside"), QStringLiteral("terminal-journal-aside-yes")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.prepare();
        TerminalSettingsScreen *screen = open();
        QWidget *opener = find(row.opener);
        ASSERT_NE(opener, nullptr);
        // Keyboard focus needs an active window. The Space is then sent to the window, not to the
        // button, so it reaches the opener only if the focus really is there.
        activate(*_window);
        opener->setFocus(Qt::TabFocusReason);
        keyAtTheWindow(*_window, Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return layersOver(*_window) > 0; }, 3000));
        QTest::qWait(60);
        expectTheLayerHoldsTheKeyboard(*_window, row.firstFocus, row.opener);
        delete screen;
    }
}

TEST_F(TerminalSettingsScreenTest, fitsEveryWidth)
{
    useSimulated();
    journal = std::make_shared<ChargeJournal>(journalPath);
    // An open charge adds its line and buttons to the screen, so the narrow widths are tried with
    // them in place.
    journal->add(ChargeJournalEntry{.chargeId = QStringLiteral("01J0000000000000000000000Y"),
                                    .amount = 25050,
                                    .provider = QStringLiteral("Terminal simulada"),
                                    .createdAt = clock.now()});
    for (const int width : {1280, 800, 500}) {
        SCOPED_TRACE(width);
        TerminalSettingsScreen *screen = open({width, 800});
        // A button wider than the screen would mean that the layout had been pushed past its edge.
        EXPECT_LE(find(QStringLiteral("terminal-save"))->width(), width);
        saveSheet(*screen, QStringLiteral("terminal-settings-%1").arg(width));
        delete screen;
    }
}

// The owner signs in with email and password, the server returns a session, and that session
// stores the account's token. The first attempt is refused with 403 and the second accepted, and
// afterwards neither secret nor session may be found in the fields or in the register's files.
TEST_F(TerminalSettingsScreenTest, theOwnersCredentialGoesToTheServerAndLeavesNoTraceHere)
{
    TerminalAccountServer server;
    // The answers are set before the screen opens, because with this provider stored it asks for
    // the account's status straight away.
    server.answer("GET /payments/terminal/status", {200, R"({"configured":false})"});
    server.answer("POST /auth/session", {200, R"({"token":"owner-session"})"});
    server.answer("PUT /dashboard/payments/terminal/account", {403, ""});
    account =
        std::make_shared<MercadoPagoPointAccount>(SyncServerAddress::parse(server.base()), "tok-1", timers);
    store.save(TerminalSettings{.provider = TerminalProvider::mercadoPagoPoint});
    TerminalSettingsScreen *screen = open();
    EXPECT_TRUE(shows(QStringLiteral("terminal-account-status"),
                      QStringLiteral("Todavía no hay cuenta. El dueño la da de alta aquí abajo.")));
    EXPECT_EQ(find(QStringLiteral("owner-password")), nullptr) << "the form opens on request";
    press(QStringLiteral("terminal-account-open"));
    EXPECT_EQ(textOf(QStringLiteral("terminal-account-form-title")), QStringLiteral("Dar de alta la cuenta"));
    for (const char *secret : {"owner-password", "mp-access-token"}) {
        EXPECT_EQ(find<QLineEdit>(QString::fromLatin1(secret))->echoMode(), QLineEdit::Password) << secret;
    }
    type(QStringLiteral("owner-email"), QStringLiteral("dueno@tienda.mx"));
    type(QStringLiteral("owner-password"), QStringLiteral("clave-del-dueno"));
    type(QStringLiteral("mp-access-token"), QStringLiteral("APP_USR-secreto-42"));
    // With this press made the account goes out as mode "live", as the stored body checked further
    // down shows.
    press(QStringLiteral("terminal-account-test"));
    saveSheet(*screen, QStringLiteral("terminal-account-form"));

    // Refused: the owner can try again without typing everything anew.
    press(QStringLiteral("terminal-account-save"));
    EXPECT_TRUE(shows(QStringLiteral("terminal-error"),
                      QStringLiteral("Sólo el dueño puede guardar la cuenta de cobro.")));
    EXPECT_EQ(fieldText(QStringLiteral("mp-access-token")), QStringLiteral("APP_USR-secreto-42"));

    // New answers for the same routes. The status has to change before the save, since the screen
    // asks for it again once the account is stored.
    server.answer("PUT /dashboard/payments/terminal/account", {204, ""});
    server.answer("GET /payments/terminal/status", {200, R"({"configured":true,"mode":"live"})"});
    press(QStringLiteral("terminal-account-save"));
    EXPECT_TRUE(shows(QStringLiteral("terminal-notice"),
                      QStringLiteral("Cuenta guardada en el servidor. Esta caja no guarda el token.")));
    EXPECT_TRUE(shows(QStringLiteral("terminal-account-status"),
                      QStringLiteral("Configurada con credenciales de PRODUCCIÓN: los cobros son reales.")));
    // Success clears the two secrets but keeps the email, which is no secret and spares the owner
    // typing it again.
    EXPECT_EQ(fieldText(QStringLiteral("owner-email")), QStringLiteral("dueno@tienda.mx"));
    EXPECT_TRUE(fieldText(QStringLiteral("owner-password")).isEmpty());
    EXPECT_TRUE(fieldText(QStringLiteral("mp-access-token")).isEmpty());
    EXPECT_EQ(textOf(QStringLiteral("terminal-account-form-title")), QStringLiteral("Cambiar la cuenta"));
    EXPECT_NE(find(QStringLiteral("terminal-live-warning")), nullptr) << "a test charge now takes real money";

    const std::vector<TerminalAccountServer::Arrived> arrived = server.arrived();
    // Searched from the end because the refused attempt used the same route: the last one is the
    // request that was accepted.
    const auto stored = std::find_if(arrived.rbegin(), arrived.rend(), [](const auto &request) {
        return request.route == "PUT /dashboard/payments/terminal/account";
    });
    ASSERT_NE(stored, arrived.rend());
    EXPECT_EQ(stored->body, R"({"mode":"live","accessToken":"APP_USR-secreto-42"})");
    // The owner's session, not the register's own "tok-1", authorises the change of account.
    EXPECT_EQ(stored->authorization, "Bearer owner-session");
    // Saves the register's settings after the secrets have passed through the screen, so that the
    // search below covers what this save writes as well.
    press(QStringLiteral("terminal-save"));
    QDirIterator files(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains("APP_USR-secreto-42")) << file.fileName().toStdString();
        EXPECT_FALSE(bytes.contains("clave-del-dueno")) << file.fileName().toStdString();
        EXPECT_FALSE(bytes.contains("owner-session")) << file.fileName().toStdString();
    }
    delete screen;
}

// Covers the three kinds of device the list can hold: one already in PDV mode, one that reports no
// mode and one in another mode. Choosing one that is not in PDV mode costs a call and a new list;
// choosing the integrated one costs nothing.
TEST_F(TerminalSettingsScreenTest, listsTheAccountsDevicesAndPutsAChosenOneInIntegratedMode)
{
    TerminalAccountServer server;
    server.answer("GET /payments/terminal/status", {200, R"({"configured":true,"mode":"test"})"});
    server.answer("GET /payments/terminal/devices",
                  {200, R"({"terminals":[{"id":"N950__SBX1","operatingMode":"PDV"},{"id":"N950__B"},)"
                        R"({"id":"N950__C","operatingMode":"STANDALONE"}]})"});
    server.answer("POST /payments/terminal/devices/N950__C/pdv", {200, "{}"});
    account =
        std::make_shared<MercadoPagoPointAccount>(SyncServerAddress::parse(server.base()), "tok-1", timers);
    TerminalSettingsScreen *screen = open();
    EXPECT_EQ(find(QStringLiteral("terminal-account-status")), nullptr) << "only for Mercado Pago Point";
    auto *mercadoPago = find<LChoiceCard>(QStringLiteral("terminal-provider-mercadoPagoPoint"));
    ASSERT_TRUE(mercadoPago != nullptr && mercadoPago->isEnabled()) << "an account makes it a choice";
    EXPECT_EQ(
        textOf(QStringLiteral("terminal-provider-mercadoPagoPoint-subtitle")),
        QStringLiteral("Point Smart: la caja manda el monto y espera la aprobación. Requiere internet."));
    press(QStringLiteral("terminal-provider-mercadoPagoPoint"));
    EXPECT_TRUE(shows(QStringLiteral("terminal-account-status"),
                      QStringLiteral("Configurada con credenciales de PRUEBA: no se cobra dinero real.")));
    EXPECT_EQ(find(QStringLiteral("terminal-live-warning")), nullptr);
    press(QStringLiteral("terminal-find-devices"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return find(QStringLiteral("terminal-device-N950__C")) != nullptr; }, 5000));
    struct Row
    {
        const char *id, *subtitle;
    };
    const Row rows[] = {{"N950__SBX1", "Modo integrado (PDV)"},
                        {"N950__B", "Modo desconocido: toca para escogerla"},
                        {"N950__C", "Modo STANDALONE: toca para escogerla"}};
    for (const Row &row : rows) {
        EXPECT_EQ(textOf(QStringLiteral("terminal-device-%1-subtitle").arg(QLatin1String(row.id))),
                  QString::fromUtf8(row.subtitle));
    }
    // The same screen is resized instead of opening another, so the list fetched from the server
    // stays in place at each width.
    for (const int width : {1280, 800, 500}) {
        screen->resize(width, 1400);
        settle();
        QWidget *findDevices = find(QStringLiteral("terminal-find-devices"));
        ASSERT_NE(findDevices, nullptr) << width;
        EXPECT_LE(findDevices->width(), width);
        saveSheet(*screen, QStringLiteral("terminal-devices-%1").arg(width));
    }

    press(QStringLiteral("terminal-device-N950__C"));
    EXPECT_EQ(fieldText(QStringLiteral("terminal-id")), QStringLiteral("N950__C")) << "at once";
    EXPECT_TRUE(
        shows(QStringLiteral("terminal-notice"),
              QStringLiteral("La terminal quedó en modo integrado. Reiníciala si no toma el cambio.")));
    // Looked up only after the notice, because the list has been fetched and built again by then
    // and earlier cards are gone.
    auto *chosen = find<LChoiceCard>(QStringLiteral("terminal-device-N950__C"));
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->isSelectedCard());
    // Copied now, so that its size also serves below as the number of requests made before the
    // next choice.
    std::vector<std::string> routes;
    for (const TerminalAccountServer::Arrived &request : server.arrived()) {
        routes.push_back(request.route);
        EXPECT_EQ(request.authorization, "Bearer tok-1") << request.route;
    }
    EXPECT_EQ(std::count(routes.begin(), routes.end(), "POST /payments/terminal/devices/N950__C/pdv"), 1);
    EXPECT_EQ(routes.back(), "GET /payments/terminal/devices") << "the list is asked again";

    // This device was listed with mode PDV, so choosing it only fills in the id, and the request
    // count must not move.
    press(QStringLiteral("terminal-device-N950__SBX1"));
    EXPECT_EQ(fieldText(QStringLiteral("terminal-id")), QStringLiteral("N950__SBX1"));
    EXPECT_EQ(server.arrived().size(), routes.size()) << "a device already integrated needs no call";
    press(QStringLiteral("terminal-save"));
    EXPECT_EQ(store.read().terminalId, QStringLiteral("N950__SBX1"));
    EXPECT_EQ(store.read().provider, TerminalProvider::mercadoPagoPoint);
    delete screen;
}

namespace {

// Every widget shown as a window of its own while it lives, other than the test's window.
class WindowsShown final : public QObject
{
public:
    explicit WindowsShown(const QWidget *window)
        : _window(window)
    {
        // A filter on the application sees the events of its widgets before they do, so a window
        // is noticed even if it is gone again before the test next looks.
        qApp->installEventFilter(this);
    }
    ~WindowsShown() override { qApp->removeEventFilter(this); }
    WindowsShown(const WindowsShown &) = delete;
    WindowsShown &operator=(const WindowsShown &) = delete;

    QStringList shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Asked at the moment of showing, because a widget taken out of its parent is a window
        // only for as long as it has none. The type check comes first: the cast is valid for
        // widgets alone.
        if (event->type() == QEvent::Show && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow() && watched != _window) {
            shown << watched->objectName();
        }
        // Only watches: returning false lets the event go on to its widget.
        return false;
    }

private:
    const QWidget *_window;
};

} // namespace

// Putting a device in integrated mode rebuilds the screen as it is chosen, as the call starts, as
// the answer comes and as the list comes again: the id field is kept through them all, shown at
// every turn of the event loop, and never opens as a window of its own on the way.
TEST_F(TerminalSettingsScreenTest, theTerminalIdStaysShownThroughEveryRebuildOfTheIntegration)
{
    TerminalAccountServer server;
    server.answer("GET /payments/terminal/status", {200, R"({"configured":true,"mode":"test"})"});
    // The device comes without a mode, so choosing it starts the integration call this test is
    // about.
    server.answer("GET /payments/terminal/devices", {200, R"({"terminals":[{"id":"N950__C"}]})"});
    server.answer("POST /payments/terminal/devices/N950__C/pdv", {200, "{}"});
    account =
        std::make_shared<MercadoPagoPointAccount>(SyncServerAddress::parse(server.base()), "tok-1", timers);
    open();
    press(QStringLiteral("terminal-provider-mercadoPagoPoint"));
    ASSERT_TRUE(shows(QStringLiteral("terminal-account-status"),
                      QStringLiteral("Configurada con credenciales de PRUEBA: no se cobra dinero real.")));
    press(QStringLiteral("terminal-find-devices"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return find(QStringLiteral("terminal-device-N950__C")) != nullptr; }, 5000));
    // Kept as a pointer and not looked up again: the test is that this very field, not a new one
    // of the same name, lives through the rebuilds.
    auto *id = find<QLineEdit>(QStringLiteral("terminal-id"));
    ASSERT_NE(id, nullptr);
    QWidget *device = find(QStringLiteral("terminal-device-N950__C"));
    ASSERT_NE(device, nullptr);

    // Starts watching only now, so windows opened while the test was being set up do not count.
    const WindowsShown windows(_window.get());
    // Keeps the server's answer back, which makes the time between the call and its answer long
    // enough to look at.
    server.hold("POST /payments/terminal/devices/N950__C/pdv");
    // Not press(), which would settle the screen and so run the very turns of the event loop that
    // must be looked at one by one.
    QTest::mouseClick(device, Qt::LeftButton);
    // No turn of the event loop yet: the rebuilds of the choice and of the call's start are over.
    EXPECT_TRUE(id->isVisibleTo(_window.get())) << "as soon as the device is chosen";
    EXPECT_EQ(id->text(), QStringLiteral("N950__C"));

    // Searches without find(), which settles and waits: turns run in there would go by without
    // being counted.
    const auto notice = [this] {
        const QList<LNote *> notes = _window->findChildren<LNote *>(QStringLiteral("terminal-notice"));
        return std::any_of(notes.begin(), notes.end(),
                           [this](const LNote *note) { return note->isVisibleTo(_window.get()); });
    };
    // One turn at a time, so that the turn right after each rebuild is looked at.
    int hiddenTurns = 0;
    // Runs the event loop one turn at a time until done() holds or five seconds pass, and adds a
    // hidden turn each time the field is off the screen. A flicker of a single turn is counted
    // even if the field is back by the end.
    const auto turnUntil = [&](const std::function<bool()> &done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // processEvents() leaves deleteLater() requests made at an outer level waiting, so
            // they are sent by hand; otherwise the controls that a rebuild replaced would pile up
            // for the whole test.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            hiddenTurns += id->isVisibleTo(_window.get()) ? 0 : 1;
        }
        return done();
    };
    // True once the request has reached the server, so the call is under way and its answer is
    // being held.
    ASSERT_TRUE(turnUntil([&] { return server.isHolding(); }));
    EXPECT_TRUE(id->isVisibleTo(_window.get())) << "while the call waits for its answer";
    EXPECT_EQ(id->text(), QStringLiteral("N950__C"));
    server.release();
    ASSERT_TRUE(turnUntil(notice)) << "the answer and the list asked again have come";
    EXPECT_EQ(hiddenTurns, 0) << "turns of the event loop with the field off the screen";
    EXPECT_TRUE(id->isVisibleTo(_window.get()));
    EXPECT_EQ(id->text(), QStringLiteral("N950__C"));
    EXPECT_TRUE(windows.shown.isEmpty()) << windows.shown.join(u',').toStdString();
}

namespace {

// The register's own card terminal over the test's folder, as start-up opens it and as a visit to
// its settings saves it again; a linked provider reaches the test's endpoints.
class TerminalSettingsSaveTest : public TerminalSettingsScreenTest
{
protected:
    // A new visit to the settings, in place of the last one.
    TerminalSettingsScreen *visit()
    {
        QWidget *window = makeWindow({1280, 800});
        // Made from the terminal itself, so the screen works on the register's journal and
        // checkout and not on inputs put together by the test.
        auto *screen = TerminalSettingsScreen::forTerminal(terminal, currencies, [] {});
        screen->setParent(window);
        screen->resize(1280, 800);
        screen->show();
        settle();
        return screen;
    }

    // Declared before the terminal, whose factory asks it for its address, and therefore destroyed
    // after it. Both tests start it before they open the terminal.
    LocalHttpServer endpoints;
    // Uses the same two paths as store and journalPath, so what a test saves through the fixture
    // is what the terminal reads on opening. The simulated provider gets a simulated terminal; any
    // other gets one that talks to the loopback server.
    CardTerminal terminal{{dir.filePath(QStringLiteral("terminal.json")), journalPath,
                           [this](const TerminalSettings &settings) -> std::unique_ptr<SimulatableTerminal> {
                               if (settings.provider == TerminalProvider::simulated) {
                                   return std::make_unique<SimulatedTerminal>();
                               }
                               return std::make_unique<MercadoPagoPointTerminal>(
                                   SyncServerAddress::parse(endpoints.base()), QStringLiteral("tok"),
                                   QStringLiteral("N950__SBX1"), false, timers);
                           },
                           clock, timers, random}};
};

} // namespace

// A charge begun on one visit must still find its journal after another visit has saved the
// settings, which rebuilds the checkout. If the save swapped the journal for a new one, the
// approval could end up in an object nobody reads any more.
TEST_F(TerminalSettingsSaveTest, aTestChargeOfAnEarlierVisitLandsItsAnswersInTheJournalAfterASave)
{
    endpoints.start();
    useSimulated();
    terminal.open();
    visit();
    press(QStringLiteral("terminal-test-charge"));
    ASSERT_NE(find(QStringLiteral("terminal-test-progress")), nullptr);
    // Remembered while the charge is still unresolved: once settled it drops out of that list and
    // can only be found by its id.
    const QString chargeId = terminal.journal()->unresolved().at(0).chargeId;

    // A later visit saves while the first visit's charge still waits for the card.
    visit();
    press(QStringLiteral("terminal-save"));
    EXPECT_EQ(noteOf(QStringLiteral("terminal-notice")), QStringLiteral("Configuración guardada."));
    ASSERT_NE(terminal.checkout(), nullptr);

    for (int poll = 0; poll < 3; ++poll) {
        timers.advance(2s);
        settle();
    }
    // Asked of the terminal again after the save, so it is the journal the register uses now that
    // must know of the approval.
    const std::optional<ChargeJournalEntry> entry = terminal.journal()->find(chargeId);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->state, JournalState::settled) << "the approval was written to the open journal";
    EXPECT_EQ(entry->saleReference, QStringLiteral("PRUEBA"));
    QFile file(journalPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"settled\"")) << "and stored";
}

// Start-up finds a charge left pending and asks the server about it. A save made during that
// question must leave journal and checkout in working order, and the late answer must still close
// the charge.
TEST_F(TerminalSettingsSaveTest, aSaveWhileTheStartUpStillAsksAboutAnOpenChargeKeepsTheTerminalWorking)
{
    const QString chargeId = QStringLiteral("01J0000000000000000000000Z");
    {
        // Written through a journal of its own that is gone before the terminal opens, the way an
        // earlier run would have left the file.
        ChargeJournal earlier(journalPath);
        earlier.add(ChargeJournalEntry{.chargeId = chargeId,
                                       .amount = 2500,
                                       .provider = QStringLiteral("Mercado Pago Point"),
                                       .createdAt = clock.now(),
                                       .state = JournalState::pending});
    }
    // The server takes the question and never answers it until the test lets it.
    endpoints.server().Get(R"(/payments/terminal/charges/.*)",
                           [this, chargeId](const httplib::Request &, httplib::Response &response) {
                               endpoints.holdUntilReleased();
                               response.set_content(R"({"chargeId":")" + chargeId.toStdString()
                                                        + R"(","amount":2500,"status":"canceled"})",
                                                    "application/json");
                           });
    endpoints.start();
    store.save(TerminalSettings{.provider = TerminalProvider::mercadoPagoPoint});
    terminal.open();
    // Makes sure the question has really arrived before the save; otherwise the save could come
    // first and the test would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([this] { return endpoints.isHolding(); }, 5000));

    visit();
    press(QStringLiteral("terminal-save"));
    EXPECT_EQ(noteOf(QStringLiteral("terminal-notice")), QStringLiteral("Configuración guardada."));
    // Empty means that no error is shown: the open question does not get in the way of the save.
    EXPECT_EQ(noteOf(QStringLiteral("terminal-error")), QString());
    ASSERT_NE(terminal.journal(), nullptr);
    EXPECT_NE(terminal.checkout(), nullptr) << "card sales still charge on the terminal";

    endpoints.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.journal()->unresolved().empty(); }, 5000))
        << "the late answer lands in the journal the register uses";
    // The server's "canceled" ends as closed, not settled, because no money was taken.
    EXPECT_EQ(terminal.journal()->find(chargeId)->state, JournalState::closed);
}
