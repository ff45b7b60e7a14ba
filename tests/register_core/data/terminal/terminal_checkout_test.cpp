/*
 * Drives TerminalCheckout through charges, cancellations, deadlines and reconciling, with a
 * scripted terminal, a journal on disk and fake timers that also set the clock. A test usually
 * scripts the terminal, starts a charge, advances the time and only then waits for the outcome,
 * comparing it with the journal and the reported phases. A journal entry goes from sending to
 * pending and ends approved or closed; an approved one is then settled against a sale or released
 * by hand. An entry left at sending or pending stops a new charge until it is reconciled or
 * closed.
 */
#include "data/terminal/terminal_checkout.h"

#include "data/terminal/charge_journal.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/terminal/terminal_errors.h"
#include "support/fake_random.h"
#include "support/fake_timers.h"
#include "support/wait_for_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

// The time of the fake timers, so that deadlines and waits move together.
class TimersClock final : public Clock
{
public:
    explicit TimersClock(const FakeTimerFactory &timers)
        : _timers(timers)
    {
    }
    Timestamp now() const override
    {
        // A fixed start plus the time advanced so far, turned from milliseconds into microseconds:
        // after advance(2s) the clock is 2000 * 1000 = 2,000,000 microseconds further on.
        return Timestamp::fromMicros(1741370645120000).plusMicros(_timers.now().count() * 1000);
    }

private:
    const FakeTimerFactory &_timers;
};

using Answer = std::function<std::optional<TerminalCharge>(const QString &chargeId)>;

// The amount is fixed at 12345, the same that the fixture's start() charges.
TerminalCharge chargeOf(const QString &id, TerminalChargeStatus status, std::optional<QString> orderId = "O1")
{
    return TerminalCharge{.chargeId = id, .amount = 12345, .status = status, .orderId = std::move(orderId)};
}

Answer answering(TerminalChargeStatus status, std::optional<QString> orderId = "O1")
{
    // Captured by value, because the lambda is kept in a script long after this function has
    // returned.
    return [=](const QString &id) { return chargeOf(id, status, orderId); };
}

Answer unreachable()
{
    // The exception comes when the answer is played, not when the script is written.
    return [](const QString &) -> std::optional<TerminalCharge> {
        throw TerminalUnreachable(QStringLiteral("El servidor respondió 503."));
    };
}

// A terminal that plays the answers it was given, in order, and remembers what it was asked.
class ScriptedTerminal final : public SimulatableTerminal
{
public:
    std::deque<Answer> sends, queries, cancels;
    std::vector<TerminalChargeRequest> sent;
    int queried = 0;
    int canceled = 0;

    QString providerName() const override { return QStringLiteral("Guion"); }
    QCoro::Task<TerminalCharge> send(TerminalChargeRequest request) override
    {
        // Noted before the answer is played, so attempts that end in an exception count as sent
        // too.
        sent.push_back(request);
        // The result is dereferenced, so an answer scripted for a send must hold a charge or
        // throw. Only a query may pass an empty one on.
        co_return *play(sends, request.chargeId, answering(TerminalChargeStatus::pending));
    }
    QCoro::Task<std::optional<TerminalCharge>> query(QString chargeId) override
    {
        ++queried;
        co_return play(queries, chargeId, answering(TerminalChargeStatus::pending));
    }
    QCoro::Task<TerminalCharge> cancel(QString chargeId) override
    {
        ++canceled;
        co_return *play(cancels, chargeId, answering(TerminalChargeStatus::canceled));
    }
    QCoro::Task<> simulate(QString, TerminalChargeStatus) override { co_return; }

private:
    // Plays the next answer, or the fallback once the script is empty. With no script at all a
    // charge is accepted and stays pending at every query until a cancel, which succeeds.
    static std::optional<TerminalCharge> play(std::deque<Answer> &script, const QString &id,
                                              const Answer &otherwise)
    {
        if (script.empty()) {
            return otherwise(id);
        }
        const Answer next = script.front();
        // Removed before it is played, so an answer that throws is used up as well and the retry
        // gets the next one.
        script.pop_front();
        return next(id);
    }
};

class TerminalCheckoutTest : public testing::Test
{
protected:
    QTemporaryDir dir;
    // The journal is a real file in the temporary directory, shared by the checkout and the test,
    // so dir has to be declared before it.
    std::shared_ptr<ChargeJournal> shared =
        std::make_shared<ChargeJournal>(dir.filePath(QStringLiteral("terminal-cobros.json")));
    ChargeJournal &journal = *shared;
    FakeTimerFactory timers;
    TimersClock clock{timers};
    FakeRandom random;
    // Owned by the checkout from the next line on. The test keeps the plain pointer to write
    // scripts and read counters, and must not delete it.
    ScriptedTerminal *terminal = new ScriptedTerminal;
    TerminalCheckout checkout{std::unique_ptr<SimulatableTerminal>(terminal), shared, clock, timers, random};
    std::vector<ChargeProgress> progress;

    // Starts the standard charge and collects its progress reports. The task runs at once up to
    // its first wait, so the journal and the timers can be looked at before anything is awaited.
    QCoro::Task<TerminalOutcome> start(std::shared_ptr<CancelSignal> cancel = {})
    {
        return checkout.charge(12345, QStringLiteral("Venta"), std::move(cancel),
                               [this](const ChargeProgress &report) { progress.push_back(report); });
    }
    std::vector<ChargePhase> phases() const
    {
        std::vector<ChargePhase> seen;
        for (const ChargeProgress &report : progress) {
            seen.push_back(report.phase);
        }
        return seen;
    }
};

} // namespace

TEST_F(TerminalCheckoutTest, anInterruptedChargeIsReconciledAndSettledOnceUnderOneId)
{
    // Three failed sends use up the attempts: the checkout waits 2 s after the first and 4 s after
    // the second, then gives up. Each failure reports reconnecting, the last one included.
    terminal->sends = {unreachable(), unreachable(), unreachable()};
    auto running = start();
    EXPECT_EQ(timers.activeIntervals(), std::vector{2000ms});
    timers.advance(2s);
    EXPECT_EQ(timers.activeIntervals(), std::vector{4000ms});
    timers.advance(4s);
    const TerminalOutcome outcome = waitForTask(std::move(running));
    EXPECT_EQ(phases(), (std::vector{ChargePhase::sending, ChargePhase::reconnecting,
                                     ChargePhase::reconnecting, ChargePhase::reconnecting}));
    EXPECT_EQ(outcome.kind, TerminalOutcomeKind::unknown);
    EXPECT_EQ(outcome.message,
              QStringLiteral("No hubo respuesta de la terminal. El cobro quedó por conciliar: no lo "
                             "cobres otra vez."));
    // No send was ever confirmed, so the entry stays at sending. It is neither closed nor taken as
    // declined, because the terminal might have charged the card.
    EXPECT_EQ(outcome.entry.state, JournalState::sending);
    const QString id = outcome.entry.chargeId;
    EXPECT_EQ(id, id.toUpper());

    // The open entry blocks even a charge of another amount, which keeps the cashier from charging
    // the same sale twice.
    try {
        waitForTask(checkout.charge(500, QStringLiteral("Venta")));
        FAIL() << "a second charge started over an open one";
    } catch (const UnresolvedChargeExists &open) {
        EXPECT_EQ(open.userMessage(), QStringLiteral("Hay 1 cobro(s) con terminal por conciliar."));
        EXPECT_EQ(open.entries().size(), 1u);
    }

    // Reconciling finds the charge approved after all; its authorization A1 and payment P1 become
    // the reference "aut:A1 pago:P1".
    terminal->queries = {[](const QString &chargeId) {
        TerminalCharge approved = chargeOf(chargeId, TerminalChargeStatus::approved);
        approved.authorization = "A1";
        approved.paymentId = "P1";
        return approved;
    }};
    EXPECT_TRUE(waitForTask(checkout.reconcileAll()).size() == 1u);
    const ChargeJournalEntry approved = *journal.find(id);
    EXPECT_EQ(approved.state, JournalState::approved);
    const Payment payment = checkout.toPayment(approved);
    EXPECT_EQ(payment.method, QStringLiteral("card"));
    EXPECT_EQ(payment.amount, 12345);
    EXPECT_EQ(payment.reference, QStringLiteral("aut:A1 pago:P1"));
    checkout.settle(id, QStringLiteral("A-0001"));
    // A charge pays for one sale only: the second settle throws and the entry keeps A-0001.
    try {
        checkout.settle(id, QStringLiteral("A-0002"));
        FAIL() << "a charge was settled twice";
    } catch (const StateError &error) {
        EXPECT_EQ(error.userMessage(),
                  QStringLiteral("sólo se aplica a una venta un cobro aprobado sin aplicar"));
    }
    EXPECT_EQ(journal.find(id)->saleReference, QStringLiteral("A-0001"));
    EXPECT_TRUE(journal.unresolved().empty());
    // The retries repeat the id of the first attempt, so the other side can recognise them as the
    // same charge and not take the money again.
    for (const TerminalChargeRequest &request : terminal->sent) {
        EXPECT_EQ(request.chargeId, id);
    }
}

TEST_F(TerminalCheckoutTest, followsTheChargeUntilItEnds)
{
    // The accepted send names no order, so the journal still says sending. The first query, at 2
    // s, brings O1 and moves the entry to pending.
    terminal->sends = {answering(TerminalChargeStatus::pending, std::nullopt)};
    terminal->queries = {answering(TerminalChargeStatus::pending, "O1"),
                         [](const QString &id) {
                             TerminalCharge lost = chargeOf(id, TerminalChargeStatus::pending);
                             lost.needsResend = true;
                             return lost;
                         },
                         unreachable(), answering(TerminalChargeStatus::approved)};
    auto running = start();
    EXPECT_EQ(journal.find(progress.empty() ? QString() : journal.unresolved().front().chargeId)->state,
              JournalState::sending);
    timers.advance(2s);
    EXPECT_EQ(journal.unresolved().front().state, JournalState::pending);
    // These 6 s cover the other three answers: a lost order that has to be sent again, a query
    // without a server, and the approval.
    timers.advance(6s);
    const TerminalOutcome outcome = waitForTask(std::move(running));
    EXPECT_EQ(outcome.kind, TerminalOutcomeKind::approved);
    EXPECT_EQ(outcome.entry.state, JournalState::approved);
    // needsResend caused the second send, which repeats the id and the description of the first.
    ASSERT_EQ(terminal->sent.size(), 2u);
    EXPECT_EQ(terminal->sent[1].chargeId, terminal->sent[0].chargeId);
    EXPECT_EQ(terminal->sent[1].description, QStringLiteral("Venta"));
    const std::vector<ChargePhase> seen = phases();
    // Only the unreachable query counts as reconnecting; sending the lost order again does not.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), ChargePhase::reconnecting), 1);
}

TEST_F(TerminalCheckoutTest, endsForEveryStatusOfTheTerminal)
{
    struct Row
    {
        const char *name;
        TerminalChargeStatus status;
        TerminalOutcomeKind kind;
        const char *note;
    };
    // Each of these ends closes the entry with its own note and no message. A refunded charge
    // counts as declined, since no money is left to apply to a sale.
    const Row rows[] = {
        {"declined", TerminalChargeStatus::declined, TerminalOutcomeKind::declined,
         "Rechazada en la terminal."},
        {"refunded", TerminalChargeStatus::refunded, TerminalOutcomeKind::declined, "Devuelto."},
        {"canceled", TerminalChargeStatus::canceled, TerminalOutcomeKind::canceled, "Cancelado."},
        {"expired", TerminalChargeStatus::expired, TerminalOutcomeKind::expired,
         "Venció sin que se pasara la tarjeta."}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The send is accepted by default and the query at 2 s brings the end. The entry is then
        // closed, so the next row can start its charge.
        terminal->queries = {answering(row.status)};
        auto running = start();
        timers.advance(2s);
        const TerminalOutcome outcome = waitForTask(std::move(running));
        EXPECT_EQ(outcome.kind, row.kind);
        EXPECT_EQ(outcome.entry.state, JournalState::closed);
        EXPECT_EQ(outcome.entry.note, QString::fromUtf8(row.note));
        EXPECT_FALSE(outcome.message);
    }
    // A TerminalError on sending is a clear no, unlike an unreachable server: there is no retry,
    // the charge is declined with the error's text and its entry is closed.
    terminal->sends = {[](const QString &) -> std::optional<TerminalCharge> {
        throw TerminalError(QStringLiteral("Ese chargeId ya se usó para otro monto."));
    }};
    const TerminalOutcome refused = waitForTask(start());
    EXPECT_EQ(refused.kind, TerminalOutcomeKind::declined);
    EXPECT_EQ(refused.message, QStringLiteral("Ese chargeId ya se usó para otro monto."));
    EXPECT_EQ(refused.entry.state, JournalState::closed);
    EXPECT_THROW(waitForTask(checkout.charge(0, std::nullopt)), ArgumentError);
}

TEST_F(TerminalCheckoutTest, aCancelEndsTheWaitAndIsAskedOnce)
{
    auto cancel = std::make_shared<CancelSignal>();
    // The first cancel finds no server; the second is refused because the customer has already
    // paid. The approved charge inside that refusal decides the outcome.
    terminal->cancels = {unreachable(), [](const QString &id) -> std::optional<TerminalCharge> {
                             TerminalCharge approved = chargeOf(id, TerminalChargeStatus::approved);
                             throw TerminalCancelRefused(QStringLiteral("El cobro ya terminó."), approved);
                         }};
    auto running = start(cancel);
    // The request ends the wait at once, without the timers moving: the checkout queries, then
    // cancels. Asking twice changes nothing, so both counters stand at 1.
    cancel->request();
    cancel->request();
    EXPECT_EQ(terminal->queried, 1);
    EXPECT_EQ(terminal->canceled, 1);
    // The first cancellation found no server: it is asked again at the next pass.
    timers.advance(2s);
    EXPECT_EQ(terminal->queried, 2);
    EXPECT_EQ(terminal->canceled, 2);
    const TerminalOutcome outcome = waitForTask(std::move(running));
    EXPECT_EQ(outcome.kind, TerminalOutcomeKind::approved);
    EXPECT_EQ(outcome.entry.state, JournalState::approved);
    // The first pass ends in reconnecting because its cancel failed; the second, 2 s later, ends
    // in cancelRefused, which carries the terminal's reason.
    EXPECT_EQ(phases(), (std::vector{ChargePhase::sending, ChargePhase::waiting, ChargePhase::canceling,
                                     ChargePhase::reconnecting, ChargePhase::waiting, ChargePhase::canceling,
                                     ChargePhase::cancelRefused}));
    EXPECT_EQ(progress.back().message, QStringLiteral("El cobro ya terminó."));
}

TEST_F(TerminalCheckoutTest, atTheDeadlineTheTerminalIsAskedOnceToCancel)
{
    struct Row
    {
        const char *name;
        Answer cancelAnswer;
        TerminalOutcomeKind kind;
        JournalState state;
    };
    // What the cancel brings back decides each row. A refusal is judged by the charge it carries:
    // approved gives an approval, while pending leaves the result unknown. With no server the
    // result is unknown too, and the entry stays open.
    const Row rows[] = {
        {"refused while pending",
         [](const QString &id) -> std::optional<TerminalCharge> {
             throw TerminalCancelRefused(QStringLiteral("No se puede."),
                                         chargeOf(id, TerminalChargeStatus::pending));
         },
         TerminalOutcomeKind::unknown, JournalState::pending},
        {"canceled", answering(TerminalChargeStatus::canceled), TerminalOutcomeKind::canceled,
         JournalState::closed},
        {"refused, already approved",
         [](const QString &id) -> std::optional<TerminalCharge> {
             throw TerminalCancelRefused(QStringLiteral("Ya se aprobó."),
                                         chargeOf(id, TerminalChargeStatus::approved));
         },
         TerminalOutcomeKind::approved, JournalState::approved},
        {"unreachable", unreachable(), TerminalOutcomeKind::unknown, JournalState::pending},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A row with an unknown or approved end leaves an entry behind, and an open one would
        // block the next charge, so what is unresolved is closed by hand first.
        for (const ChargeJournalEntry &open : journal.unresolved()) {
            checkout.closeManually(open.chargeId, QStringLiteral("prueba"));
        }
        terminal->canceled = 0;
        terminal->cancels = {row.cancelAnswer};
        auto running = start();
        // The queries have no script and keep answering pending, so only the deadline can end the
        // wait, and the cancel it brings is asked for once.
        timers.advance(300s);
        const TerminalOutcome outcome = waitForTask(std::move(running));
        EXPECT_EQ(terminal->canceled, 1);
        EXPECT_EQ(outcome.kind, row.kind);
        EXPECT_EQ(outcome.entry.state, row.state);
        EXPECT_EQ(journal.find(outcome.entry.chargeId)->state, row.state);
        // An unknown result must go on blocking new charges until someone finds out how it ended.
        if (row.kind == TerminalOutcomeKind::unknown) {
            EXPECT_EQ(outcome.entry.note, QStringLiteral("La terminal no terminó a tiempo."));
            EXPECT_THROW(waitForTask(start()), UnresolvedChargeExists);
        }
    }
}

TEST_F(TerminalCheckoutTest, twoChargesStartedTogetherCannotBothPass)
{
    auto first = start();
    // No time has passed and the first charge has not ended, yet its journal entry is already
    // written, and that is what refuses the second.
    EXPECT_THROW(waitForTask(checkout.charge(100, QStringLiteral("Cobro de prueba Lumaro"))),
                 UnresolvedChargeExists);
    // Past the deadline the first charge is canceled by the default answer. One send in all shows
    // that the refused charge never reached the terminal.
    timers.advance(300s);
    EXPECT_EQ(waitForTask(std::move(first)).kind, TerminalOutcomeKind::canceled);
    EXPECT_EQ(terminal->sent.size(), 1u);
}

TEST_F(TerminalCheckoutTest, reconcileAsksOnceAndKeepsWhatItCannotKnow)
{
    // Writes the entry straight into the journal, as if an earlier run had left it behind.
    const auto openEntry = [this](const QString &id, JournalState state) {
        journal.add(ChargeJournalEntry{.chargeId = id, .amount = 700, .provider = "Guion", .state = state});
    };
    openEntry("S", JournalState::sending);
    openEntry("P", JournalState::pending);
    openEntry("R", JournalState::pending);
    openEntry("Q", JournalState::pending);
    const Answer neverHeard = [](const QString &) { return std::optional<TerminalCharge>(); };
    const Answer resend = [](const QString &id) {
        TerminalCharge lost = chargeOf(id, TerminalChargeStatus::pending);
        lost.needsResend = true;
        return lost;
    };
    // Taken in the order of the calls below: S and P are unknown to the server, R and Q have lost
    // their order.
    terminal->queries = {neverHeard, neverHeard, resend, resend};
    // S was still sending, so a server that does not know it proves that there was no charge, and
    // the entry can be closed.
    EXPECT_EQ(waitForTask(checkout.reconcile("S")).note,
              QStringLiteral("Nunca llegó a la terminal: no hubo cobro."));
    EXPECT_EQ(journal.find("S")->state, JournalState::closed);
    // P had already been pending, so the same answer contradicts what was known. The entry stays
    // open and its note sends the user to the provider's panel.
    const ChargeJournalEntry unknown = waitForTask(checkout.reconcile("P"));
    EXPECT_EQ(unknown.state, JournalState::pending);
    EXPECT_EQ(unknown.note,
              QStringLiteral("El servidor no reconoce el cobro; revísalo en el panel del proveedor."));
    // Without the second argument a lost order is only recorded, not sent again, since that could
    // make the terminal ask for a card.
    const ChargeJournalEntry kept = waitForTask(checkout.reconcile("R"));
    EXPECT_EQ(kept.state, JournalState::pending);
    EXPECT_TRUE(kept.charge->needsResend);
    EXPECT_TRUE(terminal->sent.empty());
    terminal->sends = {answering(TerminalChargeStatus::approved)};
    // Passing true allows the resend, which takes the amount, 700, from the journal entry.
    EXPECT_EQ(waitForTask(checkout.reconcile("Q", true)).state, JournalState::approved);
    ASSERT_EQ(terminal->sent.size(), 1u);
    EXPECT_EQ(terminal->sent[0].amount, 700);
    // S is closed and stays so: a query now would get the default pending answer, which must not
    // reopen it.
    EXPECT_EQ(waitForTask(checkout.reconcile("S")).state, JournalState::closed);
    EXPECT_THROW(waitForTask(checkout.reconcile("nada")), StateError);

    // P, R and Q are gone through; closed S is left out, while approved Q still counts because no
    // sale has been settled with it. An unreachable answer does not stop the round.
    terminal->queries = {unreachable(), answering(TerminalChargeStatus::approved), unreachable()};
    EXPECT_EQ(waitForTask(checkout.reconcileAll()).size(), 3u);
}

TEST_F(TerminalCheckoutTest, paymentsSettlingAndClosingByHandAskForTheRightState)
{
    journal.add(ChargeJournalEntry{.chargeId = "P", .amount = 1, .state = JournalState::pending});
    journal.add(ChargeJournalEntry{.chargeId = "A", .amount = 1, .state = JournalState::approved});
    try {
        // Only an approved entry may become a payment, and the error's text ends with the state
        // that was found.
        checkout.toPayment(*journal.find("P"));
        FAIL() << "a pending charge became a payment";
    } catch (const StateError &error) {
        EXPECT_TRUE(error.userMessage().endsWith(QStringLiteral("pending)")));
    }
    EXPECT_THROW(checkout.settle("P", "A-1"), StateError);
    // A reason of nothing but spaces counts as none, so nobody closes a charge without saying why.
    EXPECT_THROW(checkout.closeManually("A", "   "), ArgumentError);
    // An approved charge closed by hand becomes released, not closed, which keeps it apart from
    // one that was never approved. The reason is trimmed and put after "Cerrado a mano: ".
    checkout.closeManually("A", "  devuelto ");
    EXPECT_EQ(journal.find("A")->state, JournalState::released);
    EXPECT_EQ(journal.find("A")->note, QStringLiteral("Cerrado a mano: devuelto"));
    checkout.closeManually("P", "revisado");
    EXPECT_EQ(journal.find("P")->state, JournalState::closed);
    // A closed entry cannot be closed again, so the first reason is not overwritten.
    EXPECT_THROW(checkout.closeManually("P", "otra vez"), StateError);
}

TEST_F(TerminalCheckoutTest, reconcilingAllWritesTheAnswersTogetherAndNothingWhenNothingChanged)
{
    for (const char *id : {"A", "B", "C"}) {
        journal.add(ChargeJournalEntry{.chargeId = id, .amount = 700, .state = JournalState::pending});
    }
    // Each write puts a new file in the journal's place.
    const auto fileNow = [this] {
        struct stat seen
        {
        };
        ::stat(QFile::encodeName(journal.path()).constData(), &seen);
        // The inode number tells one file from the one that replaced it, so a changed number means
        // that the journal was written.
        return seen.st_ino;
    };
    const ino_t before = fileNow();
    std::vector<ino_t> whileAsking;
    // Looks at the file in the middle of the round, each time the terminal is asked.
    const Answer approvedWatchingTheFile = [&](const QString &id) {
        whileAsking.push_back(fileNow());
        return std::optional(chargeOf(id, TerminalChargeStatus::approved));
    };
    // B gets no answer and stays pending, but C is still asked after it. Only A and C look at the
    // file, hence the two equal numbers expected below.
    terminal->queries = {approvedWatchingTheFile, unreachable(), approvedWatchingTheFile};
    EXPECT_EQ(waitForTask(checkout.reconcileAll()).size(), 3u);
    EXPECT_EQ(whileAsking, std::vector<ino_t>(2, before)) << "nothing is written between the questions";
    const ino_t written = fileNow();
    EXPECT_NE(written, before);
    // The file itself is read, not the journal object, to prove that the new states reached the
    // disk and kept their order.
    QFile file(journal.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json stored = parseJson(file.readAll().toStdString());
    std::vector<std::string> states;
    for (const Json &entry : stored) {
        states.push_back(entry["state"].get<std::string>());
    }
    EXPECT_EQ(states, (std::vector<std::string>{"approved", "pending", "approved"}));

    // B stays pending, but its answer now names order O1, which its entry did not have. That alone
    // is a change worth writing.
    terminal->queries = {answering(TerminalChargeStatus::approved), answering(TerminalChargeStatus::pending),
                         answering(TerminalChargeStatus::approved)};
    waitForTask(checkout.reconcileAll());
    EXPECT_NE(fileNow(), written) << "B heard of its order";
    const ino_t again = fileNow();
    // The same three answers as before bring nothing new, so the file must not be replaced.
    terminal->queries = {answering(TerminalChargeStatus::approved), answering(TerminalChargeStatus::pending),
                         answering(TerminalChargeStatus::approved)};
    waitForTask(checkout.reconcileAll());
    EXPECT_EQ(fileNow(), again) << "the same answers again change nothing and write nothing";
}
