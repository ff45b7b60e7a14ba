/*
 * Runs a card charge from its journal entry to its outcome, and later settles, reconciles or
 * closes that entry. A charge is journalled, sent with retries, then polled until its status
 * leaves pending, the time limit passes or the service stops recognizing it. The answers are
 * written to the journal before the polling loop acts on them. The journal is the state shared by
 * all these operations, so the reconciling methods read an entry again after awaiting the
 * terminal. An outcome that stays unknown leaves the entry open for a later reconciliation.
 */
#include "data/terminal/terminal_checkout.h"

#include "data/terminal/charge_journal.h"
#include "data/terminal/terminal_wait.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/terminal/charge_id.h"
#include "domain/terminal/terminal_errors.h"

namespace {

const QString noAnswerWhenSent =
    QStringLiteral("No hubo respuesta de la terminal. El cobro quedó por conciliar: "
                   "no lo cobres otra vez.");

} // namespace

// One charge while it runs: its entry, the latest answer and how the caller follows it.
struct TerminalCheckout::Run
{
    // The working copy of the journal entry; changes to it reach the journal only through update.
    ChargeJournalEntry entry;
    TerminalChargeRequest request;
    // Before the first answer this holds just the id and the amount. Its status decides whether
    // the polling loop goes on.
    TerminalCharge latest;
    ChargeProgressCallback onProgress;
    std::shared_ptr<CancelSignal> cancel;
    // Shared so that the cancel callback can hold it weakly: the signal may outlive the charge.
    std::shared_ptr<std::function<void()>> wake = std::make_shared<std::function<void()>>();
    // Set once the terminal has answered a cancel, even with a refusal. An unreachable terminal
    // leaves it false, so the cancel is tried again on the next pass.
    bool cancelTried = false;
};

void CancelSignal::request()
{
    if (_requested) {
        return;
    }
    // Set before the callbacks run, so a callback that checks isRequested sees true and a nested
    // request returns at once.
    _requested = true;
    for (const std::function<void()> &callback : _callbacks) {
        callback();
    }
}

UnresolvedChargeExists::UnresolvedChargeExists(std::vector<ChargeJournalEntry> entries)
    : UserError(QStringLiteral("Hay %1 cobro(s) con terminal por conciliar.").arg(entries.size()))
    , _entries(std::move(entries))
{
}

// A refunded charge counts as declined because the register keeps no money from it. Pending maps
// to unknown: nothing final can be said about it yet.
TerminalOutcomeKind outcomeKindOf(TerminalChargeStatus status)
{
    switch (status) {
    case TerminalChargeStatus::approved:
        return TerminalOutcomeKind::approved;
    case TerminalChargeStatus::declined:
    case TerminalChargeStatus::refunded:
        return TerminalOutcomeKind::declined;
    case TerminalChargeStatus::canceled:
        return TerminalOutcomeKind::canceled;
    case TerminalChargeStatus::expired:
        return TerminalOutcomeKind::expired;
    case TerminalChargeStatus::pending:
        break;
    }
    return TerminalOutcomeKind::unknown;
}

TerminalCheckout::TerminalCheckout(std::unique_ptr<SimulatableTerminal> terminal,
                                   std::shared_ptr<ChargeJournal> journal, const Clock &clock,
                                   TimerFactory &timers, RandomSource &random)
    : _terminal(std::move(terminal))
    , _journal(std::move(journal))
    , _clock(clock)
    , _timers(timers)
    , _random(random)
{
}

TerminalCheckout::~TerminalCheckout() = default;

void TerminalCheckout::report(const Run &run, ChargePhase phase, bool withCharge,
                              std::optional<QString> message) const
{
    if (run.onProgress) {
        run.onProgress(
            ChargeProgress{phase, withCharge ? std::optional(run.latest) : std::nullopt, std::move(message)});
    }
}

void TerminalCheckout::record(ChargeJournalEntry &entry, const TerminalCharge &answer)
{
    apply(entry, answer);
    _journal->update(entry);
}

void TerminalCheckout::apply(ChargeJournalEntry &entry, const TerminalCharge &answer)
{
    entry.charge = answer;
    // A charge that ended for the register stays ended; a later answer is only kept.
    if (entry.isUnresolved()) {
        switch (answer.status) {
        case TerminalChargeStatus::pending:
            // The order id is the proof that the charge reached the provider. Without one the
            // entry stays in sending, which answered later reads as possibly never delivered.
            entry.state = answer.orderId ? JournalState::pending : JournalState::sending;
            break;
        case TerminalChargeStatus::approved:
            entry.state = JournalState::approved;
            break;
        case TerminalChargeStatus::declined:
            entry.state = JournalState::closed;
            entry.note = QStringLiteral("Rechazada en la terminal.");
            break;
        case TerminalChargeStatus::canceled:
            entry.state = JournalState::closed;
            entry.note = QStringLiteral("Cancelado.");
            break;
        case TerminalChargeStatus::expired:
            entry.state = JournalState::closed;
            entry.note = QStringLiteral("Venció sin que se pasara la tarjeta.");
            break;
        case TerminalChargeStatus::refunded:
            entry.state = JournalState::closed;
            entry.note = QStringLiteral("Devuelto.");
            break;
        }
    }
}

// Turns a query's answer into the entry's next form, on a copy, so callers can compare it with the
// stored entry and choose when to write it.
ChargeJournalEntry TerminalCheckout::answered(ChargeJournalEntry entry,
                                              const std::optional<TerminalCharge> &answer)
{
    if (!answer) {
        // The service does not know the charge. An entry still in sending had no order id
        // recorded, so it is closed as never charged; one in another state keeps that state and
        // only gets a note, because the provider had acknowledged it.
        if (entry.state == JournalState::sending) {
            entry.state = JournalState::closed;
            entry.note = QStringLiteral("Nunca llegó a la terminal: no hubo cobro.");
        } else {
            entry.note =
                QStringLiteral("El servidor no reconoce el cobro; revísalo en el panel del proveedor.");
        }
    } else if (answer->needsResend) {
        // The state is left alone here, so the entry stays open until someone resends it or closes
        // it.
        entry.charge = answer;
        entry.note = QStringLiteral("No se sabe si la terminal lo recibió: vuelve a mandarlo con el cliente "
                                    "enfrente.");
    } else {
        apply(entry, *answer);
    }
    return entry;
}

// Leaves entry.state untouched on purpose of the journal's rule: an open entry keeps blocking new
// charges until it is reconciled or closed by hand.
TerminalOutcome TerminalCheckout::endUnknown(Run &run, const QString &note, const QString &message)
{
    run.entry.note = note;
    _journal->update(run.entry);
    return TerminalOutcome{TerminalOutcomeKind::unknown, run.entry, message};
}

QCoro::Task<TerminalOutcome> TerminalCheckout::charge(qint64 amount, std::optional<QString> description,
                                                      std::shared_ptr<CancelSignal> cancel,
                                                      ChargeProgressCallback onProgress)
{
    if (amount <= 0) {
        throw ArgumentError(QStringLiteral("amount"), QStringLiteral("debe ser mayor a cero"));
    }
    // Nothing is awaited between the check and the add: a second charge started in the same
    // moment finds this one's entry.
    std::vector<ChargeJournalEntry> open = _journal->unresolved();
    if (!open.empty()) {
        throw UnresolvedChargeExists(std::move(open));
    }
    const Timestamp now = _clock.now();
    Run run;
    // Field by field: aggregates built from temporaries inside a coroutine are not safe with this
    // compiler.
    run.entry.chargeId = generateChargeId(_random, now);
    run.entry.amount = amount;
    run.entry.provider = _terminal->providerName();
    run.entry.createdAt = now;
    run.entry.description = description;
    run.entry.state = JournalState::sending;
    // Written before anything is sent, so a crash during the send still leaves an entry to
    // reconcile under the same chargeId.
    _journal->add(run.entry);
    run.request.chargeId = run.entry.chargeId;
    run.request.amount = amount;
    run.request.description = description;
    run.latest.chargeId = run.entry.chargeId;
    run.latest.amount = amount;
    run.onProgress = std::move(onProgress);
    run.cancel = std::move(cancel);
    report(run, ChargePhase::sending, false);

    std::optional<TerminalCharge> sent;
    std::optional<QString> refusal;
    try {
        sent = co_await sendWithRetries(run.request, run);
    } catch (const TerminalError &error) {
        refusal = error.userMessage();
    }
    // A refusal is a definite answer that no charge was taken on, so the entry is closed and the
    // next charge is not blocked.
    if (refusal) {
        run.entry.state = JournalState::closed;
        run.entry.note = refusal;
        _journal->update(run.entry);
        co_return TerminalOutcome{TerminalOutcomeKind::declined, run.entry, refusal};
    }
    // No attempt got an answer, yet one of them may have arrived. The entry stays in sending, and
    // a later query tells which it was.
    if (!sent) {
        co_return endUnknown(run, QStringLiteral("Sin respuesta al mandar el cobro."), noAnswerWhenSent);
    }
    record(run.entry, *sent);
    run.latest = *sent;

    // The limit starts after the first answer, so time spent on send retries does not count
    // against the customer's 300 seconds.
    const Timestamp deadline = _clock.now().plusSeconds(chargeTimeLimit.count());
    if (run.cancel) {
        // The callback stays in the signal after the charge ends; the weak pointer then fails to
        // lock and nothing runs. A request made before this registration is not replayed, but the
        // loop sees it through isRequested.
        run.cancel->onRequest([wake = std::weak_ptr(run.wake)] {
            if (const auto held = wake.lock(); held && *held) {
                (*held)();
            }
        });
    }
    while (run.latest.status == TerminalChargeStatus::pending) {
        // Checked at the top of each pass, so a cancel cuts the pause short and is sent before the
        // next query.
        if (run.cancel && run.cancel->isRequested() && !run.cancelTried) {
            co_await tryCancel(run);
            if (run.cancelTried) {
                // The cancel's answer may have ended the charge, so the loop condition is tested
                // again before any wait.
                continue;
            }
        }
        // Tested once per pass, so a charge can run slightly over: at 299 seconds it still pauses
        // 2 seconds and queries, and the limit applies on the following pass.
        if (_clock.now() >= deadline) {
            // The customer must not still be able to pay on the device while the cashier takes
            // another tender: the terminal is asked once to drop the charge.
            if (!run.cancelTried) {
                co_await tryCancel(run);
                run.cancelTried = true;
                // The cancel may have brought a final status, even an approval that arrived first;
                // that result is returned instead of an unknown one.
                if (run.latest.status != TerminalChargeStatus::pending) {
                    break;
                }
            }
            co_return endUnknown(
                run, QStringLiteral("La terminal no terminó a tiempo."),
                QStringLiteral("La terminal no respondió a tiempo. El cobro quedó por conciliar: "
                               "no lo cobres otra vez."));
        }
        report(run, ChargePhase::waiting, true);
        // Named first: a temporary inside the awaited expression is not safe with this compiler.
        std::shared_ptr<std::function<void()>> wake;
        // Once a cancel has been answered there is nothing left to wake up for, so the pause runs
        // its full length.
        if (!run.cancelTried) {
            wake = run.wake;
        }
        co_await pauseFor(_timers, pollInterval, wake);

        std::optional<QString> pollError;
        bool unreachable = false;
        bool unknownToService = false;
        try {
            std::optional<TerminalCharge> answer = co_await _terminal->query(run.entry.chargeId);
            if (!answer) {
                unknownToService = true;
            } else {
                if (answer->needsResend) {
                    // Resent under the same chargeId and with the same amount, so it continues
                    // this charge. The resend's answer replaces the query's and is the one
                    // recorded.
                    answer = co_await _terminal->send(run.request);
                }
                record(run.entry, *answer);
                run.latest = *answer;
            }
        } catch (const TerminalUnreachable &) {
            // A failed poll does not end the charge. It is reported below as reconnecting, and the
            // loop polls again until the deadline.
            unreachable = true;
        } catch (const TerminalError &error) {
            pollError = error.userMessage();
        }
        // The outcome is unknown, not declined: the charge had been accepted before, so money may
        // have been taken.
        if (unknownToService) {
            const QString lost = QStringLiteral("El servidor dejó de reconocer el cobro.");
            co_return endUnknown(run, lost, lost);
        }
        if (unreachable || pollError) {
            report(run, ChargePhase::reconnecting, true, pollError);
        }
    }
    co_return TerminalOutcome{outcomeKindOf(run.latest.status), run.entry, std::nullopt};
}

// Returns nullopt when no attempt got through. Other terminal errors pass straight to the caller,
// which treats them as refusals. The reference to run stays valid because charge awaits this call
// while holding the object.
QCoro::Task<std::optional<TerminalCharge>> TerminalCheckout::sendWithRetries(TerminalChargeRequest request,
                                                                             Run &run)
{
    for (int attempt = 1; attempt <= sendAttempts; ++attempt) {
        bool unreachable = false;
        try {
            co_return co_await _terminal->send(request);
        } catch (const TerminalUnreachable &) {
            unreachable = true;
        }
        // The pause sits outside the catch block because C++ does not allow co_await inside a
        // handler. Waits grow with the attempt: 2 seconds after the first, 4 after the second,
        // none after the third.
        if (unreachable) {
            report(run, ChargePhase::reconnecting, false);
            if (attempt < sendAttempts) {
                co_await pauseFor(_timers, pollInterval * attempt);
            }
        }
    }
    co_return std::nullopt;
}

// Asks the terminal to drop the charge and leaves the result in run. A cancel that is answered,
// refused or fails with another terminal error sets cancelTried; only an unreachable terminal
// leaves it open to another try.
QCoro::Task<> TerminalCheckout::tryCancel(Run &run)
{
    report(run, ChargePhase::canceling, true);
    std::optional<TerminalCharge> refusedWith;
    std::optional<QString> refusal;
    bool unreachable = false;
    try {
        const TerminalCharge answer = co_await _terminal->cancel(run.entry.chargeId);
        record(run.entry, answer);
        run.latest = answer;
        run.cancelTried = true;
        co_return;
    } catch (const TerminalCancelRefused &refused) {
        refusedWith = refused.charge();
        refusal = refused.userMessage();
    } catch (const TerminalUnreachable &) {
        unreachable = true;
    } catch (const TerminalError &error) {
        refusal = error.userMessage();
    }
    if (unreachable) {
        report(run, ChargePhase::reconnecting, true);
        co_return;
    }
    // A refusal can carry the charge as it really stands, for example already approved. Taking it
    // over lets the loop end with that status instead of polling for it.
    if (refusedWith) {
        run.latest = *refusedWith;
        record(run.entry, *refusedWith);
    }
    run.cancelTried = true;
    report(run, ChargePhase::cancelRefused, true, refusal);
}

// Reads the entry only and changes nothing, so it can be called before or after settle. The amount
// is the register's own, and the reference falls back to the chargeId when no terminal answer was
// stored.
Payment TerminalCheckout::toPayment(const ChargeJournalEntry &entry) const
{
    if (entry.state != JournalState::approved && entry.state != JournalState::settled) {
        throw StateError(QStringLiteral("sólo un cobro aprobado se vuelve pago (%1 está %2)")
                             .arg(entry.chargeId, journalStateName(entry.state)));
    }
    Payment payment;
    payment.method = QStringLiteral("card");
    payment.amount = entry.amount;
    payment.reference = entry.charge ? entry.charge->reference() : QStringLiteral("cobro:") + entry.chargeId;
    payment.currency = QStringLiteral("MXN");
    payment.fee = 0;
    return payment;
}

// The move to settled is what makes this work once: a second call finds a state other than
// approved and throws, so one charge cannot pay for two sales.
void TerminalCheckout::settle(const QString &chargeId, const QString &saleReference)
{
    std::optional<ChargeJournalEntry> entry = _journal->find(chargeId);
    if (!entry || entry->state != JournalState::approved) {
        throw StateError(QStringLiteral("sólo se aplica a una venta un cobro aprobado sin aplicar"));
    }
    entry->state = JournalState::settled;
    entry->saleReference = saleReference;
    _journal->update(*entry);
}

// Queries one open charge and writes what the answer means. A finished entry is returned without
// asking the terminal, and a failed query throws with the journal unchanged.
QCoro::Task<ChargeJournalEntry> TerminalCheckout::reconcile(QString chargeId, bool allowResend)
{
    const std::optional<ChargeJournalEntry> found = _journal->find(chargeId);
    if (!found) {
        throw StateError(QStringLiteral("no está en la bitácora: ") + chargeId);
    }
    if (!found->isUnresolved()) {
        co_return *found;
    }
    std::optional<TerminalCharge> answer = co_await _terminal->query(chargeId);
    // The entry as it stands now: a charge may have written it during the wait.
    ChargeJournalEntry entry = _journal->find(chargeId).value_or(*found);
    if (!entry.isUnresolved()) {
        co_return entry;
    }
    // A resend puts the charge back on the device, where a card could pay it, so it happens only
    // when the caller allows it. Otherwise answered just leaves a note.
    if (answer && answer->needsResend && allowResend) {
        const TerminalChargeRequest again{chargeId, entry.amount, entry.description};
        const TerminalCharge resent = co_await _terminal->send(again);
        record(entry, resent);
        co_return entry;
    }
    entry = answered(entry, answer);
    _journal->update(entry);
    co_return entry;
}

// Works in two steps: first all the awaited queries, then the entries' changes with no await
// between reading them and writing them. Charges that need a resend are only noted, not sent
// again.
QCoro::Task<std::vector<ChargeJournalEntry>> TerminalCheckout::reconcileAll()
{
    std::vector<QString> asked;
    std::vector<std::optional<TerminalCharge>> answers;
    for (const ChargeJournalEntry &entry : _journal->unresolved()) {
        try {
            QCoro::Task<std::optional<TerminalCharge>> asking = _terminal->query(entry.chargeId);
            std::optional<TerminalCharge> answer = co_await std::move(asking);
            // The two vectors run in parallel by index. Both are filled only after the query
            // succeeded, so a charge whose query threw is in neither and keeps its entry as it
            // was.
            asked.push_back(entry.chargeId);
            answers.push_back(std::move(answer));
        } catch (const TerminalUnreachable &) {
            // Asked again at the next reconciliation.
        } catch (const TerminalError &) {
            // Left for the owner under "Cobros por conciliar".
        }
    }
    std::vector<ChargeJournalEntry> changed;
    for (std::size_t index = 0; index < asked.size(); ++index) {
        // The entry as it stands now: a charge may have written it during the waits.
        const std::optional<ChargeJournalEntry> entry = _journal->find(asked[index]);
        if (!entry || !entry->isUnresolved()) {
            continue;
        }
        ChargeJournalEntry next = answered(*entry, answers[index]);
        // Entries that the answer leaves equal are not written again.
        if (next != *entry) {
            changed.push_back(std::move(next));
        }
    }
    _journal->updateAll(changed);
    co_return _journal->unresolved();
}

// Ends an open entry on a person's word, without asking the terminal, so a non-blank reason is
// required and kept in the note.
void TerminalCheckout::closeManually(const QString &chargeId, const QString &reason)
{
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty()) {
        throw ArgumentError(QStringLiteral("reason"), QStringLiteral("hace falta el motivo"));
    }
    std::optional<ChargeJournalEntry> entry = _journal->find(chargeId);
    if (!entry || !entry->isUnresolved()) {
        throw StateError(QStringLiteral("no hay nada que cerrar en ") + chargeId);
    }
    // An approved charge did take money, so it becomes released and stays distinguishable from the
    // closed ones.
    entry->state = entry->state == JournalState::approved ? JournalState::released : JournalState::closed;
    entry->note = QStringLiteral("Cerrado a mano: ") + trimmed;
    _journal->update(*entry);
}
