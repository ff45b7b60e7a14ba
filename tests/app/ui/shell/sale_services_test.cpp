#include "ui/shell/sale_services.h"

#include "app/ui/design/design_fixture.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/starter_catalog/base_catalog.h"
#include "data/sync/no_server_sync_client.h"
#include "data/terminal/charge_journal.h"
#include "data/terminal/simulated_terminal.h"
#include "domain/base/errors.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "domain/sale/cart.h"
#include "services/card_terminal.h"
#include "session/register.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/fake_timers.h"
#include "support/statement_log.h"
#include "support/test_events.h"
#include "support/wait_for_task.h"
#include "ui/design/buttons/l_buttons.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

namespace {

// An open register without a server in a temporary folder.
struct ServicesTestRegister
{
    // The register is opened in the body, when the folder, clock, random source, id generator and
    // currencies it is handed have all been constructed.
    ServicesTestRegister()
        : ids(clock, random)
    {
        reg = Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                             identity, RegisterContext{clock, ids, currencies, random});
    }

    // Fixed for the life of the fixture: the restart test passes the same identity again when it
    // reopens the database.
    const Identity identity{QStringLiteral("org"), QStringLiteral("branch"), QStringLiteral("register"),
                            QStringLiteral("user"), QStringLiteral("A")};
    // Declared before the register, so it is destroyed after it: members go in reverse order, and
    // the database is closed before its folder is deleted.
    QTemporaryDir dir;
    FakeClock clock;
    FakeRandom random;
    UlidGenerator ids;
    CurrencyCatalog currencies;
    // Stays last among the members so that it is destroyed first, while everything it was opened
    // with is still alive. The restart test also resets and replaces it.
    std::unique_ptr<Register> reg;
};

// Holds a coroutine suspended until the test emits the signal, which makes the moment of the
// answer the test's choice. Q_OBJECT in a source file is why the moc output is included at the
// end.
class Gate : public QObject
{
    Q_OBJECT

signals:
    void open();
};

// The answer is taken by value so that the coroutine frame owns it across the suspension. The gate
// is only a pointer and has to outlive the wait.
QCoro::Task<std::shared_ptr<const BaseCatalog>> answerWhenOpened(Gate *gate,
                                                                 std::shared_ptr<const BaseCatalog> answer)
{
    co_await qCoro(gate, &Gate::open);
    co_return answer;
}

// Never suspends: the task is already finished when the caller receives it.
QCoro::Task<std::shared_ptr<const BaseCatalog>> answerAtOnce(std::shared_ptr<const BaseCatalog> answer)
{
    co_return answer;
}

TEST(BaseCatalogWait, givesUpAfterTheTimeAndDropsTheLateAnswer)
{
    Gate gate;
    auto late = std::make_shared<const BaseCatalog>(BaseCatalog::empty());
    const StarterCatalogLoad load = [&gate, late] { return answerWhenOpened(&gate, late); };
    // The gate is still closed and the late answer is not null, so a null result can only come
    // from the 20 ms running out.
    EXPECT_EQ(waitForTask(loadWithin(load, std::chrono::milliseconds(20))), nullptr);
    emit gate.open(); // the answer after the wait changes nothing and must not touch the gone waiter
    // Runs whatever the signal queued while the test is still on the stack, so a late touch of the
    // finished wait would show up here and not in a later test.
    QCoreApplication::processEvents();

    auto ready = std::make_shared<const BaseCatalog>(BaseCatalog::empty());
    const StarterCatalogLoad quick = [ready] { return answerAtOnce(ready); };
    // Compares shared pointers, so the very object that was loaded must come back, not an equal
    // copy.
    EXPECT_EQ(waitForTask(loadWithin(quick, std::chrono::milliseconds(20))), ready);
}

// The co_return makes this a coroutine, so the exception is kept in the task and reaches whoever
// awaits it, as from a real charge. It does not leave the call itself.
QCoro::Task<TerminalChargeOutcome> terminalSays(TerminalChargeOutcome outcome, int unresolved)
{
    if (unresolved > 0) {
        throw UnresolvedChargesError(unresolved);
    }
    co_return outcome;
}

TEST(CardCharge, answersThePaymentOrWhyNot)
{
    ServicesTestRegister shop;
    struct Row
    {
        const char *why;
        bool terminal;
        TerminalChargeOutcome outcome;
        int unresolved;
        // Empty means the charge must yield a payment; otherwise it is the exact text for the
        // cashier.
        std::optional<QString> error;
        // The charge ids that must have been handed to addPendingCharge; only the approved row
        // expects one.
        QStringList pending;
    };
    Payment card;
    card.method = QStringLiteral("card");
    card.amount = 5000;
    card.reference = QStringLiteral("ref-1");
    // The two declined rows differ in where the reason sits: one carries it in message, the other
    // in note, and both must appear after "Rechazada. ". The unknown outcome shows its message
    // with no prefix. In the last row the outcome is unused, because two unresolved charges make
    // the terminal throw first.
    const Row rows[] = {
        {"no terminal", false, {}, 0, QStringLiteral("No hay terminal configurada"), {}},
        {"approved",
         true,
         {.kind = TerminalOutcomeKind::approved, .chargeId = QStringLiteral("ch-1"), .payment = card},
         0,
         std::nullopt,
         {QStringLiteral("ch-1")}},
        {"refused when sent",
         true,
         {.kind = TerminalOutcomeKind::declined, .message = QStringLiteral("Fondos insuficientes")},
         0,
         QStringLiteral("Rechazada. Fondos insuficientes"),
         {}},
        {"declined at the terminal",
         true,
         {.kind = TerminalOutcomeKind::declined, .note = QStringLiteral("Rechazada en la terminal.")},
         0,
         QStringLiteral("Rechazada. Rechazada en la terminal."),
         {}},
        {"canceled",
         true,
         {.kind = TerminalOutcomeKind::canceled},
         0,
         QStringLiteral("Cancelada. No se cobró."),
         {}},
        {"expired",
         true,
         {.kind = TerminalOutcomeKind::expired},
         0,
         QStringLiteral("Venció sin que se pasara la tarjeta. No se cobró."),
         {}},
        {"no answer",
         true,
         {.kind = TerminalOutcomeKind::unknown,
          .message = QStringLiteral(
              "No hubo respuesta de la terminal. El cobro quedó por conciliar: no lo cobres otra vez.")},
         0,
         QStringLiteral(
             "No hubo respuesta de la terminal. El cobro quedó por conciliar: no lo cobres otra vez."),
         {}},
        {"charges still unresolved",
         true,
         {},
         2,
         QStringLiteral(
             "Hay 2 cobro(s) con terminal por conciliar. Concílialo en Configuración antes de cobrar "
             "otra vez."),
         {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        QStringList pending;
        QStringList descriptions;
        SaleServicesInputs inputs{.reg = *shop.reg};
        // Without a terminal the function is left empty, and that empty function is what the first
        // row tests.
        if (row.terminal) {
            // The outcome and the count are copied into the closure, while the descriptions are
            // collected by reference and read after the charge.
            inputs.terminal = [&descriptions, outcome = row.outcome,
                               unresolved = row.unresolved](qint64, const QString &what) {
                descriptions << what;
                return terminalSays(outcome, unresolved);
            };
        }
        inputs.addPendingCharge = [&pending](const QString &id) { pending << id; };
        // The inputs are moved from here, so every callback has to be set before this line.
        SaleServices services(std::move(inputs));
        const CardChargeResult result = waitForTask(services.chargeCard(5000));
        EXPECT_EQ(result.error, row.error);
        // A result holds either a payment or an error: one must be present exactly when the other
        // is absent.
        EXPECT_EQ(result.payment.has_value(), !row.error.has_value());
        EXPECT_EQ(pending, row.pending);
        if (row.terminal) {
            // The terminal was asked once, with this description. It is noted before terminalSays
            // runs, so the row that throws is covered too.
            EXPECT_EQ(descriptions, QStringList{QStringLiteral("Venta")});
        }
    }
}

TEST(CardCharge, aChargedTenderTakenOffThePaymentIsNoLongerKeptForTheSale)
{
    ServicesTestRegister shop;
    Payment card;
    card.method = QStringLiteral("card");
    card.amount = 5000;
    card.reference = QStringLiteral("aut:A1");
    // Plays the sale's list of charges awaiting it: the add callback appends an id and the drop
    // callback removes it.
    QStringList kept;
    SaleServicesInputs inputs{.reg = *shop.reg};
    inputs.terminal = [card](qint64, const QString &) {
        return terminalSays(
            {.kind = TerminalOutcomeKind::approved, .chargeId = QStringLiteral("X1"), .payment = card}, 0);
    };
    inputs.addPendingCharge = [&kept](const QString &id) { kept << id; };
    inputs.dropPendingCharge = [&kept](const QString &id) { kept.removeAll(id); };
    SaleServices services(std::move(inputs));
    ASSERT_TRUE(waitForTask(services.chargeCard(5000)).payment.has_value());
    EXPECT_EQ(kept, QStringList{QStringLiteral("X1")});
    // Same method and amount as the charged tender and a different reference, so only the
    // reference can tell them apart. Removing "aut:999" must leave X1 in the list; removing
    // "aut:A1" must drop it.
    Payment typedByHand = card;
    typedByHand.reference = QStringLiteral("aut:999");
    services.cardTenderRemoved(typedByHand);
    EXPECT_EQ(kept, QStringList{QStringLiteral("X1")}) << "a tender typed by hand holds no charge";
    services.cardTenderRemoved(card);
    EXPECT_TRUE(kept.isEmpty());
}

TEST(CardCharge, aRegisterWithoutACheckoutSaysSo)
{
    QTemporaryDir dir;
    FakeClock clock;
    FakeTimerFactory timers;
    FakeRandom random;
    // The folder is new, so no settings have been saved, and the factory returns a null terminal.
    CardTerminal terminal({dir.filePath(QStringLiteral("terminal.json")),
                           dir.filePath(QStringLiteral("terminal-cobros.json")),
                           [](const TerminalSettings &) { return std::unique_ptr<SimulatableTerminal>(); },
                           clock, timers, random});
    terminal.open();
    ASSERT_EQ(terminal.checkout(), nullptr) << "no provider chosen";
    // Asking for a charge without a checkout must come back as an ordinary outcome with a message,
    // not as an exception or a wait that never ends.
    const TerminalChargeOutcome outcome =
        waitForTask(terminalChargeThrough(terminal)(5000, QStringLiteral("Venta")));
    EXPECT_NE(outcome.kind, TerminalOutcomeKind::approved);
    EXPECT_EQ(outcome.message, QStringLiteral("No hay terminal configurada"));
    // The settings path differs from the first terminal's and the journal path is the same, so the
    // journal is the only file the two share. The first terminal still has it open, which is why
    // open() must throw.
    EXPECT_THROW(CardTerminal(CardTerminalInputs{dir.filePath(QStringLiteral("t.json")),
                                                 dir.filePath(QStringLiteral("terminal-cobros.json")),
                                                 {},
                                                 clock,
                                                 timers,
                                                 random})
                     .open(),
                 StateError)
        << "a second journal on the open file";
}

namespace {

// The provider's side of the charges: it outlives the register, so it still knows a charge the
// register was killed in the middle of. Counts what reaches it.
class ProviderSide final : public SimulatableTerminal
{
public:
    ProviderSide(SimulatedTerminal &provider, int &sends)
        : _provider(provider)
        , _sends(sends)
    {
    }

    QString providerName() const override { return _provider.providerName(); }
    QCoro::Task<TerminalCharge> send(TerminalChargeRequest request) override
    {
        // Counted before forwarding, so a send that later fails or never finishes still counts as
        // having reached the provider.
        ++_sends;
        return _provider.send(std::move(request));
    }
    QCoro::Task<std::optional<TerminalCharge>> query(QString chargeId) override
    {
        return _provider.query(std::move(chargeId));
    }
    QCoro::Task<TerminalCharge> cancel(QString chargeId) override
    {
        return _provider.cancel(std::move(chargeId));
    }
    QCoro::Task<> simulate(QString chargeId, TerminalChargeStatus status) override
    {
        return _provider.simulate(std::move(chargeId), status);
    }

private:
    // Both members refer to objects owned by the test. Each terminal gets a new wrapper from the
    // factory, yet charges and the count carry over because they live outside it.
    SimulatedTerminal &_provider;
    int &_sends;
};

// Counts recorded events in the register's own database, so a sale written by any route would be
// seen.
int salesIn(Register &reg)
{
    SQLite::Statement count(reg.database().connection(),
                            "SELECT COUNT(*) FROM events WHERE type = 'sale.recorded'");
    // A COUNT query without grouping returns exactly one row, even over no events, so a single
    // step is enough and column 0 can be read.
    count.executeStep();
    return count.getColumn(0).getInt();
}

} // namespace

// Each row plays three stages: a charge is left pending and its journal copied, the provider
// decides while no terminal is running, and a new terminal starts from the copies. What happens to
// the next charge then depends on whether money was taken.
TEST(CardTerminalRestart, aChargeCutOffByAKilledRegisterIsReconciledAtTheNextStart)
{
    struct Row
    {
        const char *name;
        TerminalChargeStatus atTheProvider;
        // The journal state the start-up must reach: an approved charge stays open until a sale
        // claims it, while a declined or expired one is closed with a note.
        JournalState afterRestart;
        const char *note;
    };
    const Row rows[] = {
        {"approved meanwhile", TerminalChargeStatus::approved, JournalState::approved, nullptr},
        {"declined meanwhile", TerminalChargeStatus::declined, JournalState::closed,
         "Rechazada en la terminal."},
        {"expired meanwhile", TerminalChargeStatus::expired, JournalState::closed,
         "Venció sin que se pasara la tarjeta."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SimulatedTerminal provider;
        int sends = 0;
        // Used for both the killed and the restarted terminal, so the second one asks the same
        // provider about the first one's charge.
        const auto onProvider = [&provider, &sends](const TerminalSettings &) {
            return std::make_unique<ProviderSide>(provider, sends);
        };
        auto shop = std::make_unique<ServicesTestRegister>();
        // Taken now because the database is opened again by path after the register has been
        // reset.
        const QString database = shop->dir.filePath(QStringLiteral("caja.db"));
        // A second folder for copies made in the middle of the charge. Whatever the teardown of
        // the first terminal does to its own files cannot reach them.
        QTemporaryDir survived;
        const QString journalAfterKill = survived.filePath(QStringLiteral("terminal-cobros.json"));
        QString chargeId;
        {
            // The register charges and is killed while the customer holds the card: what survives
            // is the journal on the disk, the charge pending on it.
            FakeTimerFactory killedTimers;
            CardTerminal killed({shop->dir.filePath(QStringLiteral("terminal.json")),
                                 shop->dir.filePath(QStringLiteral("terminal-cobros.json")), onProvider,
                                 shop->clock, killedTimers, shop->random});
            // Saved before open() so that the terminal has a provider to charge through. The file
            // is copied below, and the restarted terminal reads the same choice from it.
            killed.store().save(TerminalSettings{.provider = TerminalProvider::simulated});
            killed.open();
            // The task is kept in a variable and never awaited to its end; its timers are never
            // advanced either, so the charge stays where the kill finds it.
            QCoro::Task<TerminalChargeOutcome> charging =
                terminalChargeThrough(killed)(5000, QStringLiteral("Venta"));
            // The emptiness check comes first because front() on an empty vector is undefined.
            // Waiting for the pending state makes sure the copy shows a charge that has been sent
            // and not answered.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const std::vector<ChargeJournalEntry> open = killed.journal()->unresolved();
                    return !open.empty() && open.front().state == JournalState::pending;
                },
                2000));
            const ChargeJournalEntry pending = killed.journal()->unresolved().front();
            ASSERT_EQ(pending.state, JournalState::pending);
            // Copied out of the block, since the journal it comes from is destroyed with the
            // terminal at the closing brace.
            chargeId = pending.chargeId;
            ASSERT_TRUE(QFile::copy(killed.journal()->path(), journalAfterKill));
            ASSERT_TRUE(
                QFile::copy(killed.store().path(), survived.filePath(QStringLiteral("terminal.json"))));
            // Left waiting for ever: a killed program does nothing more.
        }
        // The baseline for the later counts: exactly one charge had reached the provider before
        // the restart.
        ASSERT_EQ(sends, 1);
        // The provider settles the charge with no terminal there to hear it, so the restarted one
        // can learn of it only by asking.
        waitForTask(provider.simulate(chargeId, row.atTheProvider));
        // Closes the old register before the same database is opened again. Assigning directly
        // would open the new one while the old one still existed, because the right-hand side is
        // evaluated first.
        shop->reg.reset();

        // The next start: the same database, the surviving journal, the start-up task.
        FakeTimerFactory timers;
        shop->reg = Register::open(database, std::make_unique<NoServerSyncClient>(), shop->identity,
                                   RegisterContext{shop->clock, shop->ids, shop->currencies, shop->random});
        CardTerminal restarted({survived.filePath(QStringLiteral("terminal.json")), journalAfterKill,
                                onProvider, shop->clock, timers, shop->random});
        // Runs the start-up work and not just open(), as reconciling the leftover charge is what
        // the test is about.
        waitForTask(restarted.start());
        // The state may change after start() has finished, so the test polls for up to two
        // seconds. The entry must exist, because the result of find is dereferenced unchecked.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return restarted.journal()->find(chargeId)->state != JournalState::pending; }, 2000));
        const ChargeJournalEntry entry = *restarted.journal()->find(chargeId);
        EXPECT_EQ(entry.state, row.afterRestart);
        // A null note in the row becomes an empty optional, so the approved row also requires that
        // no note was written.
        EXPECT_EQ(entry.note, row.note ? std::optional(QString::fromUtf8(row.note)) : std::nullopt);
        EXPECT_EQ(salesIn(*shop->reg), 0) << "the killed sale was never recorded, and nothing records it now";

        // The charge is started before the fake time moves, so that the waits it sets up are there
        // to be advanced.
        QCoro::Task<TerminalChargeOutcome> charging =
            terminalChargeThrough(restarted)(5000, QStringLiteral("Venta"));
        timers.advance(std::chrono::seconds(2));
        timers.advance(std::chrono::seconds(2));
        std::optional<TerminalChargeOutcome> next;
        std::optional<QString> refusal;
        // Exactly one of next and refusal gets a value: waitForTask either returns the outcome or
        // rethrows the exception stored in the task.
        try {
            next = waitForTask(std::move(charging));
        } catch (const UnresolvedChargesError &open) {
            refusal = open.userMessage();
        }
        if (row.afterRestart == JournalState::approved) {
            // The approved charge belongs to no sale yet, so one entry is unresolved and a new
            // charge is refused before anything is sent.
            EXPECT_EQ(refusal, QStringLiteral("Hay 1 cobro(s) con terminal por conciliar."));
            EXPECT_EQ(sends, 1) << "the customer is not charged a second time";
            EXPECT_EQ(restarted.settle(chargeId, QStringLiteral("A-000001")), CardSettlement::settled);
            EXPECT_EQ(restarted.settle(chargeId, QStringLiteral("A-000002")), CardSettlement::refused)
                << "applied to one sale only";
            // The refused second settlement must leave the first sale's reference in place.
            EXPECT_EQ(restarted.journal()->find(chargeId)->saleReference, QStringLiteral("A-000001"));
        } else {
            // If the charge was refused after all, the failure prints the refusal text. The
            // assertion also guards the dereference below.
            ASSERT_TRUE(next) << refusal.value_or(QString()).toStdString();
            EXPECT_EQ(next->kind, TerminalOutcomeKind::approved)
                << "no money was taken: the next charge may start";
            // One send before the kill and one for this new charge.
            EXPECT_EQ(sends, 2);
            EXPECT_EQ(restarted.settle(chargeId, QStringLiteral("A-000001")), CardSettlement::refused)
                << "a charge that took no money pays no sale";
        }
    }
}

TEST(DepartmentProducts, listsTheWholeDepartmentPastTheFirstPage)
{
    ServicesTestRegister shop;
    // Records a product event and applies it to the catalogue through the callback, so the product
    // is stored the way the register stores its own. The id doubles as the code.
    auto add = [&shop](const QString &id, const QString &description, const char *department) {
        Json payload = productPayload(id, id, description, 1000, 500);
        payload["department"] = department;
        shop.reg->record(EventType::productSaved, payload,
                         [&shop](const Event &event) { shop.reg->catalog().applyProductEvent(event); });
    };
    // One more than a thousand, so this department alone does not fit in the first page.
    // Four-digit padding gives a0000 to a1000 and keeps text order equal to number order.
    for (int index = 0; index < 1001; ++index) {
        add(QStringLiteral("a%1").arg(index, 4, 10, QLatin1Char('0')),
            QStringLiteral("Arroz %1").arg(index, 4, 10, QLatin1Char('0')), "Abarrotes");
    }
    add(QStringLiteral("z1"), QStringLiteral("Zarzamora"), "Frutas");
    add(QStringLiteral("z2"), QStringLiteral("Zapote"), "Frutas");
    const std::vector<Product> fruit = productsInDepartment(shop.reg->catalog(), QStringLiteral("Frutas"));
    ASSERT_EQ(fruit.size(), 2U) << "the department sorts after the first 1,000 products";
    // Ordered by description, not by id or insertion: "Zapote" comes before "Zarzamora" although
    // z1 was added first.
    EXPECT_EQ(fruit.front().description, QStringLiteral("Zapote"));
    EXPECT_EQ(productsInDepartment(shop.reg->catalog(), QStringLiteral("Abarrotes")).size(), 1001U);
    EXPECT_TRUE(productsInDepartment(shop.reg->catalog(), QStringLiteral("abarrotes")).empty())
        << "exact name";
}

TEST(ScaleLabelLookup, aProductCodedWithTheWholeTextWinsOverTheLabel)
{
    struct Row
    {
        const char *name;
        QString scanned;
        QStringList codes;
        std::optional<QString> expectedCode; // none: the ordinary lookup takes the text
        double expectedQuantity;
    };
    // The label 2012345012349 reads as prefix 20, key 12345, value 01234 and a final 9; the value
    // counts thousandths, giving 1.234. In the last row the key digits are 00000 and a product
    // coded 0 exists, yet the product coded with the whole text still wins and no label is
    // reported.
    const Row rows[] = {
        {"both coded",
         QStringLiteral("2012345012349"),
         {QStringLiteral("2012345012349"), QStringLiteral("12345")},
         std::nullopt,
         0},
        {"only the key coded",
         QStringLiteral("2012345012349"),
         {QStringLiteral("12345")},
         QStringLiteral("12345"),
         1.234},
        {"an internal code that reads as a label",
         QStringLiteral("2900000012349"),
         {QStringLiteral("2900000012349"), QStringLiteral("0")},
         std::nullopt,
         0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new register for each row, since codes left over from an earlier one would change
        // which product wins.
        ServicesTestRegister shop;
        for (const QString &code : row.codes) {
            shop.reg->record(EventType::productSaved, productPayload(QStringLiteral("p") + code, code, code),
                             [&shop](const Event &event) { shop.reg->catalog().applyProductEvent(event); });
        }
        const std::optional<CapturedProduct> label =
            resolveScaleLabelIn(*shop.reg, ScaleSettingsRepository(shop.reg->database()), row.scanned);
        // Stops the row on a mismatch, so the expected code below is dereferenced only when it is
        // present.
        ASSERT_EQ(label.has_value(), row.expectedCode.has_value());
        if (label) {
            EXPECT_EQ(label->product.code, *row.expectedCode);
            EXPECT_DOUBLE_EQ(label->quantity, row.expectedQuantity);
        }
    }
}

// Every scan asks whether its code is a scale label: the settings are read once, never with a table
// made on the way, and read again only after a save, whose format the next scan follows.
TEST(ScaleLabelLookup, readsTheSettingsOnceAndAgainAfterASave)
{
    ServicesTestRegister shop;
    shop.reg->record(
        EventType::productSaved,
        productPayload(QStringLiteral("p12345"), QStringLiteral("12345"), QStringLiteral("Queso"), 2000),
        [&shop](const Event &event) { shop.reg->catalog().applyProductEvent(event); });
    const ScaleSettingsRepository stored(shop.reg->database());
    SaleServices services(SaleServicesInputs{.reg = *shop.reg, .scaleSettings = stored});
    // The log starts after the product has been recorded and the services built, so it holds only
    // what the scans cause.
    StatementLog log(shop.reg->database().connection());
    const QString label = QStringLiteral("2012345012349");

    // Mixes a label with an ordinary code and a text that is not digits, because each kind of scan
    // must be answered without another read of the settings.
    for (const QString &scanned : {label, QStringLiteral("7501234567890"), label, QStringLiteral("café")}) {
        services.resolveScaleLabel(scanned);
    }
    const std::optional<CapturedProduct> weighed = services.resolveScaleLabel(label);
    ASSERT_TRUE(weighed.has_value());
    EXPECT_DOUBLE_EQ(weighed->quantity, 1.234);
    // Four scans in the loop and the one kept in weighed make the five.
    EXPECT_EQ(log.naming("scale_settings").size(), 1U) << "one read for five scans";
    for (const std::string &statement : log.naming("CREATE")) {
        ADD_FAILURE() << "a scan made a table: " << statement;
    }

    ScaleSettings priced;
    priced.barcode.value = EmbeddedValue::price;
    // Saved through a copy of the repository, not through the services, so the services must
    // notice a save made elsewhere.
    ScaleSettingsRepository(stored).save(priced);
    // Drops the statements of the save itself; what is counted next comes from the two scans
    // alone.
    log.clear();
    const std::optional<CapturedProduct> byPrice = services.resolveScaleLabel(label);
    services.resolveScaleLabel(label);
    EXPECT_EQ(log.naming("scale_settings").size(), 1U) << "read once more after the save";
    ASSERT_TRUE(byPrice.has_value());
    // The same digits 01234 are now a price of 1234, and 1234 / 2000 gives 0.617 of the product.
    EXPECT_DOUBLE_EQ(byPrice->quantity, 0.617) << "$12.34 of a $20.00 product, as the saved format reads it";
}

TEST(Companion, suggestsTheFirstStrongestSellableProduct)
{
    std::map<QString, Product> catalogue;
    for (const char *id : {"pan", "leche", "cafe", "azucar"}) {
        Product made;
        made.id = QString::fromLatin1(id);
        made.price = 1000;
        catalogue[made.id] = made;
    }
    // First in the model and with the highest lift of 9.0, but without a price it cannot be sold
    // and must be passed over.
    catalogue[QStringLiteral("azucar")].price = 0;
    const std::map<std::pair<QString, QString>, double> lifts{
        {{QStringLiteral("pan"), QStringLiteral("leche")}, 2.0},
        {{QStringLiteral("pan"), QStringLiteral("cafe")}, 2.0},
        {{QStringLiteral("pan"), QStringLiteral("azucar")}, 9.0}};
    // A pair that is not listed counts as 1.0, which is below the bar of 1.5. Pairs have a
    // direction: only "pan" as the held product lifts anything, so a cart with just "cafe"
    // suggests nothing.
    const auto lift = [&lifts](const QString &held, const QString &candidate) {
        const auto found = lifts.find({held, candidate});
        return found == lifts.end() ? 1.0 : found->second;
    };
    const auto find = [&catalogue](const QString &id) -> std::optional<Product> {
        const auto found = catalogue.find(id);
        return found == catalogue.end() ? std::nullopt : std::optional(found->second);
    };
    const QStringList model{QStringLiteral("azucar"), QStringLiteral("leche"), QStringLiteral("cafe")};
    struct Row
    {
        const char *why;
        QStringList cart;
        QStringList model;
        std::optional<QString> expected;
    };
    // In the first row "leche" and "cafe" both reach 2.0, and the later one must not replace the
    // earlier on a tie. In the third row the cart already holds both, and the only candidate left
    // is the unpriced "azucar".
    const Row rows[] = {
        {"equal lifts: first in the model; the unpriced one neither counts nor raises the bar",
         {QStringLiteral("pan")},
         model,
         QStringLiteral("leche")},
        {"empty model", {QStringLiteral("pan")}, {}, std::nullopt},
        {"cart holds what lifts",
         {QStringLiteral("pan"), QStringLiteral("leche"), QStringLiteral("cafe")},
         model,
         std::nullopt},
        {"no lift above 1.5", {QStringLiteral("cafe")}, model, std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        const std::optional<Product> suggested = companionFor(row.cart, row.model, lift, find);
        EXPECT_EQ(suggested ? std::optional(suggested->id) : std::nullopt, row.expected);
    }
}

// The unknown-code flow over a real register, with a cashier who holds no rights of her own.
class UnknownCodeFlow : public DesignFixture
{
protected:
    // The page is a child of the window, which therefore owns it. The window is made active so
    // that a focus widget exists for the key presses the tests send.
    UnknownCodeFlow()
    {
        plain.id = QStringLiteral("cajera");
        plain.name = QStringLiteral("Dani");
        page = new QWidget(makeWindow({1280, 800}));
        QApplication::setActiveWindow(_window.get());
    }

    SaleServices services(std::shared_ptr<const BaseCatalog> base = {})
    {
        // Events go to the real register, so a test can look in its catalogue to see whether the
        // flow saved something.
        return SaleServices({.reg = *shop.reg,
                             .baseCatalog = std::move(base),
                             .record = [this](EventType type, Json payload, const EventProjection &project) {
                                 return shop.reg->record(type, std::move(payload), project);
                             }});
    }

    // Returns null while no such field is on screen, so callers check it before typing.
    QLineEdit *input(const char *key) const
    {
        return _window->findChild<QLineEdit *>(QString::fromLatin1(key));
    }

    // Returns void because ASSERT_TRUE needs it; a failed assertion leaves only this helper and
    // the calling test continues. The first settle lets the dialog appear, the last lets the flow
    // react to the button.
    void fillAndPress(const char *button)
    {
        settle();
        ASSERT_TRUE(input("unknown-code-name"));
        QTest::keyClicks(input("unknown-code-name"), QStringLiteral("Hielo en bolsa"));
        QTest::keyClicks(input("unknown-code-price"), QStringLiteral("30"));
        QTest::mouseClick(_window->findChild<LButtonBase *>(QString::fromLatin1(button)), Qt::LeftButton);
        settle();
    }

    void refuseAuthorisation()
    {
        ASSERT_TRUE(_window->findChild<QWidget *>(QStringLiteral("authorization-dialog")));
        // Escape goes to whichever widget has the focus, so this relies on the dialog having taken
        // it. The check above makes sure the dialog is there at all.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
    }

    ServicesTestRegister shop;
    Cashier plain;
    QWidget *page = nullptr;
};

TEST_F(UnknownCodeFlow, aRefusedPermissionAddsNothing)
{
    for (const char *button : {"unknown-code-charge-once", "unknown-code-save"}) {
        SCOPED_TRACE(button);
        SaleServices flow = services();
        // The task must stay in a variable: the flow is suspended on its dialog while the test
        // fills it in.
        QCoro::Task<std::optional<CapturedProduct>> asked =
            flow.unknownCode(page, plain, QStringLiteral("7509"), 2);
        fillAndPress(button);
        // Saving asks for two rights in turn, creating a product and then selling it once, so it
        // takes two refusals; charging once takes one.
        if (QString::fromLatin1(button) == QStringLiteral("unknown-code-save")) {
            refuseAuthorisation(); // may not create products: falls back to selling once
        }
        refuseAuthorisation(); // may not sell it once either
        EXPECT_FALSE(waitForTask(std::move(asked)));
        EXPECT_FALSE(shop.reg->catalog().findByCode(QStringLiteral("7509")));
    }
}

TEST_F(UnknownCodeFlow, commonProductNeedsItsRightAndGoesIntoTheCart)
{
    Cart cart;
    // The right is asked for before the product dialog opens, so a refusal ends the task with the
    // cart untouched.
    QCoro::Task<> refused = sellCommonProduct(page, plain, shop.reg->cashiers(), cart, shop.clock);
    settle();
    refuseAuthorisation();
    waitForTask(std::move(refused));
    EXPECT_FALSE(_window->findChild<QWidget *>(QStringLiteral("comun-dialogo")))
        << "no dialog after a refusal";
    EXPECT_TRUE(cart.lines().empty());

    // The same person with the owner's role, who is not asked for authorisation, so the product
    // dialog comes up at once.
    Cashier owner = plain;
    owner.role = CashierRole::owner;
    QCoro::Task<> selling = sellCommonProduct(page, owner, shop.reg->cashiers(), cart, shop.clock);
    settle();
    QTest::keyClicks(input("comun-descripcion"), QStringLiteral("Copia"));
    QTest::keyClicks(input("comun-precio"), QStringLiteral("2"));
    // Return in the price field confirms the dialog; no button is clicked.
    QTest::keyClick(input("comun-precio"), Qt::Key_Return);
    waitForTask(std::move(selling));
    ASSERT_EQ(cart.lines().size(), 1U);
    EXPECT_TRUE(cart.lines().front().product().id.startsWith(QStringLiteral("common-")));
}

TEST_F(UnknownCodeFlow, anOwnerAddsTheProductToTheCatalogue)
{
    Cashier owner = plain;
    owner.role = CashierRole::owner;
    SaleServices flow = services();
    QCoro::Task<std::optional<CapturedProduct>> asked =
        flow.unknownCode(page, owner, QStringLiteral("7509"), 2);
    fillAndPress("unknown-code-save");
    const std::optional<CapturedProduct> sold = waitForTask(std::move(asked));
    ASSERT_TRUE(sold);
    // The quantity passed in with the scan comes back unchanged; the dialog is filled in with only
    // a name and a price.
    EXPECT_EQ(sold->quantity, 2);
    const std::optional<Product> saved = shop.reg->catalog().findByCode(QStringLiteral("7509"));
    ASSERT_TRUE(saved);
    // The product sold is the one just saved, not a second one with the same code.
    EXPECT_EQ(saved->id, sold->product.id);
    // The typed price of 30 is stored in hundredths, so 3000.
    EXPECT_EQ(saved->price, 3000);
}

TEST_F(UnknownCodeFlow, anOwnerSellsOnceWithoutTouchingTheCatalogue)
{
    Cashier owner = plain;
    owner.role = CashierRole::owner;
    SaleServices flow = services();
    QCoro::Task<std::optional<CapturedProduct>> asked =
        flow.unknownCode(page, owner, QStringLiteral("7509"), 1);
    fillAndPress("unknown-code-charge-once");
    const std::optional<CapturedProduct> sold = waitForTask(std::move(asked));
    ASSERT_TRUE(sold);
    // The line keeps the scanned code although no product in the catalogue has it.
    EXPECT_EQ(sold->product.code, QStringLiteral("7509"));
    EXPECT_EQ(sold->product.price, 3000);
    EXPECT_FALSE(shop.reg->catalog().findByCode(QStringLiteral("7509")));
}

TEST_F(UnknownCodeFlow, pricingAnUnpricedProductNeedsTheRightToChangePrices)
{
    // The price is left unset, which is what sends the product down this path.
    Product unpriced;
    unpriced.id = QStringLiteral("p-1");
    unpriced.code = QStringLiteral("7501");
    unpriced.description = QStringLiteral("Galletas");
    SaleServices flow = services();
    QCoro::Task<std::optional<Product>> asked = flow.priceUnpriced(page, plain, unpriced);
    settle();
    refuseAuthorisation();
    EXPECT_FALSE(waitForTask(std::move(asked)));
    EXPECT_FALSE(_window->findChild<QWidget *>(QStringLiteral("unknown-code-dialog"))) << "no dialog opened";
}

TEST_F(UnknownCodeFlow, refundPickerWithoutSalesOffersOnlyTheHistory)
{
    QStringList opened;
    // Both callbacks write to one list, so comparing the whole list shows that the history was
    // opened once and no refund was.
    SaleServices flow({.reg = *shop.reg,
                       .openRefund = [&opened](QWidget *, const QString &receipt) { opened << receipt; },
                       .openHistory = [&opened](QWidget *) { opened << QStringLiteral("historial"); }});
    QCoro::Task<> picking = flow.pickRefundTicket(page);
    settle();
    // The register has recorded no sale, so the test goes straight for the button that leads to
    // the history.
    auto *search = _window->findChild<LButtonBase *>(QStringLiteral("devolucion-buscar"));
    ASSERT_TRUE(search);
    QTest::mouseClick(search, Qt::LeftButton);
    waitForTask(std::move(picking));
    EXPECT_EQ(opened, QStringList{QStringLiteral("historial")});
}

} // namespace

#include "sale_services_test.moc"
