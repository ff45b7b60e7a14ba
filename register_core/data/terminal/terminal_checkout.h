#pragma once

#include "data/terminal/terminal_checkout_types.h"
#include "domain/sale/payment.h"
#include "domain/terminal/payment_terminal.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class ChargeJournal;
class Clock;
class RandomSource;
class TimerFactory;

// Takes card payments on a terminal so that a lost answer never becomes a second charge: each
// charge is journalled before it is sent, retried under the same id, followed until it ends or its
// time runs out, and left unresolved (blocking new charges) while its outcome is unknown.
// The checkout must outlive every operation it started; it holds its journal, so a journal stays
// open (and its writes land) for as long as any checkout over it lives.
class TerminalCheckout final
{
public:
    static constexpr std::chrono::milliseconds pollInterval{2000};
    static constexpr std::chrono::seconds chargeTimeLimit{300};
    static constexpr int sendAttempts = 3;

    TerminalCheckout(std::unique_ptr<SimulatableTerminal> terminal, std::shared_ptr<ChargeJournal> journal,
                     const Clock &clock, TimerFactory &timers, RandomSource &random);
    ~TerminalCheckout();

    // Throws ArgumentError for an amount not above 0 and UnresolvedChargeExists while the
    // journal holds an open charge; the check and the new entry are written in one turn, so two
    // charges started together cannot both pass it.
    QCoro::Task<TerminalOutcome> charge(qint64 amount, std::optional<QString> description,
                                        std::shared_ptr<CancelSignal> cancel = {},
                                        ChargeProgressCallback onProgress = {});
    // The card payment of an approved (or settled) charge; throws StateError otherwise.
    Payment toPayment(const ChargeJournalEntry &entry) const;
    // Applies an approved charge to a recorded sale (or "PRUEBA"), once.
    void settle(const QString &chargeId, const QString &saleReference);
    QCoro::Task<ChargeJournalEntry> reconcile(QString chargeId, bool allowResend = false);
    // Asks about every open charge, skipping those the service cannot answer now; answers the
    // charges still open. The answers are written together, in one write of the journal: one lost
    // by a crash before it is only asked again.
    QCoro::Task<std::vector<ChargeJournalEntry>> reconcileAll();
    void closeManually(const QString &chargeId, const QString &reason);

    SimulatableTerminal &terminal() { return *_terminal; }
    ChargeJournal &journal() { return *_journal; }

private:
    struct Run;

    QCoro::Task<std::optional<TerminalCharge>> sendWithRetries(TerminalChargeRequest request, Run &run);
    QCoro::Task<> tryCancel(Run &run);
    void report(const Run &run, ChargePhase phase, bool withCharge,
                std::optional<QString> message = {}) const;
    void record(ChargeJournalEntry &entry, const TerminalCharge &answer);
    // The entry as a query's answer leaves it, without a resend; nothing is written.
    static ChargeJournalEntry answered(ChargeJournalEntry entry, const std::optional<TerminalCharge> &answer);
    static void apply(ChargeJournalEntry &entry, const TerminalCharge &answer);
    TerminalOutcome endUnknown(Run &run, const QString &note, const QString &message);

    std::unique_ptr<SimulatableTerminal> _terminal;
    std::shared_ptr<ChargeJournal> _journal;
    const Clock &_clock;
    TimerFactory &_timers;
    RandomSource &_random;
};

// The outcome a charge that is no longer pending ends with.
TerminalOutcomeKind outcomeKindOf(TerminalChargeStatus status);
