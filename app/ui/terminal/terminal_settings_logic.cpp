/*
 * Holds the state behind the card-terminal settings and tells the screen about changes through
 * `changed`. `load` copies the stored settings into `_edited`, `working` merges the typed texts
 * into that copy, and `save` writes the result. Most operations run through `runAction` or, when
 * they wait for an answer, `runActionDetached`, and end with a text in `_error` or `_notice`. The
 * test charge runs apart from these, with its own flag, checkout and cancel signal. The object may
 * be destroyed during a wait, so coroutines check a QPointer before touching members again.
 */
#include "ui/terminal/terminal_settings_logic.h"

#include "data/terminal/charge_journal.h"
#include "data/terminal/terminal_checkout.h"
#include "data/terminal/terminal_outcome_text.h"
#include "domain/base/clock.h"
#include "domain/terminal/terminal_errors.h"
#include "services/detached_task.h"
#include "ui/terminal/terminal_settings_texts.h"

#include <QPointer>

// A UserError carries text meant for the user; for other exceptions the raw `what()` is shown.
QString terminalFailureMessage(const std::exception &error)
{
    if (const auto *user = dynamic_cast<const UserError *>(&error)) {
        return user->userMessage();
    }
    return QString::fromUtf8(error.what());
}

QString terminalFailureText(const std::exception &error)
{
    if (dynamic_cast<const TerminalUnreachable *>(&error) != nullptr) {
        return QStringLiteral("Sin conexión: ") + terminalFailureMessage(error);
    }
    return terminalFailureMessage(error);
}

TerminalSettingsLogic::TerminalSettingsLogic(TerminalSettingsInputs inputs, QObject *parent)
    : QObject(parent)
    , _inputs(std::move(inputs))
{
}

TerminalSettingsLogic::~TerminalSettingsLogic() = default;

// The commission and terminal id are copied out as text, to be edited freely until `working` reads
// them back. The journal is read before `changed`, so its error appears with the first display.
void TerminalSettingsLogic::load()
{
    _edited = _inputs.store.read();
    readUnresolved(false);
    _commission = commissionText(_edited.feeBasisPoints);
    _terminalId = _edited.terminalId;
    _loaded = true;
    emit changed();
    if (_edited.provider == TerminalProvider::mercadoPagoPoint) {
        refreshAccountStatus();
    }
}

TerminalSettings TerminalSettingsLogic::working() const
{
    TerminalSettings settings = _edited;
    settings.terminalId = _terminalId.trimmed();
    // Half-typed text falls back to the last fee, so a query or test charge still has a usable
    // value. 4.06 % is 406 basis points.
    settings.feeBasisPoints = commissionBasisPoints(_commission).value_or(_edited.feeBasisPoints);
    return settings;
}

std::vector<ProviderChoice> TerminalSettingsLogic::providerChoices() const
{
    std::vector<ProviderChoice> choices{
        {TerminalProvider::none, QStringLiteral("Sin terminal integrada"),
         QStringLiteral("La tarjeta se teclea en la terminal y se registra a mano."), true},
        {TerminalProvider::mercadoPagoPoint, QStringLiteral("Mercado Pago Point"),
         hasAccount() ? QStringLiteral(
             "Point Smart: la caja manda el monto y espera la aprobación. Requiere internet.")
                      : QStringLiteral("La caja necesita su conexión con el servidor de Lumaro para usarla."),
         hasAccount()},
        {TerminalProvider::clip, QStringLiteral("Clip"),
         QStringLiteral("Cobras en tu terminal Clip y la caja registra la venta como tarjeta."), true}};
    // Offered only while it is the current provider: choosing another one removes it from the
    // list.
    if (_edited.provider == TerminalProvider::simulated) {
        choices.push_back({TerminalProvider::simulated, QStringLiteral("Terminal simulada (para practicar)"),
                           QStringLiteral("Aprueba sola. No cobra a nadie."), true});
    }
    return choices;
}

bool TerminalSettingsLogic::showsCommission() const
{
    return _edited.provider == TerminalProvider::mercadoPagoPoint
           || _edited.provider == TerminalProvider::simulated;
}

// Changes the edited copy only; the store keeps the old provider until `save`.
void TerminalSettingsLogic::chooseProvider(TerminalProvider provider)
{
    _edited.provider = provider;
    emit changed();
    if (provider == TerminalProvider::mercadoPagoPoint) {
        refreshAccountStatus();
    }
}

void TerminalSettingsLogic::setPrintOnTerminal(bool on)
{
    _edited.printOnTerminal = on;
    emit changed();
}

// Failures end up in `_error` instead of being thrown. With `keepOnFailure` the last list read
// stays on show, as after an action; without it a failed read empties the list, so no stale
// entries remain.
void TerminalSettingsLogic::readUnresolved(bool keepOnFailure)
{
    const std::shared_ptr<ChargeJournal> journal = _inputs.journal();
    try {
        if (!journal) {
            // Caught by the general handler below, which puts its own words in front: "No se pudo
            // leer la bitácora de cobros: no está abierta."
            throw UserError(QStringLiteral("no está abierta."));
        }
        _unresolved = journal->unresolved();
        _damage.reset();
    } catch (const DamagedChargeJournal &damaged) {
        _damage = damaged.userMessage();
        _error = QStringLiteral("No se pudo leer la bitácora de cobros: ") + damaged.userMessage();
        _unresolved.clear();
    } catch (const std::exception &error) {
        _error = QStringLiteral("No se pudo leer la bitácora de cobros: ") + terminalFailureText(error);
        if (!keepOnFailure) {
            _unresolved.clear();
        }
    }
}

void TerminalSettingsLogic::fail(const std::exception &error)
{
    _error = terminalFailureText(error);
}

// Runs the action to its end before returning, so callers may capture their arguments by
// reference. It is ignored while an asynchronous action is busy.
void TerminalSettingsLogic::runAction(const std::function<void()> &action, const QString &success)
{
    if (_busy) {
        return;
    }
    _error.reset();
    _notice.reset();
    try {
        action();
    } catch (const std::exception &error) {
        fail(error);
    }
    // An action can finish without throwing and still have left an error, for instance through
    // `readUnresolved`. The success text must not appear beside it.
    if (!_error && !success.isEmpty()) {
        _notice = success;
    }
    emit changed();
}

// The function is taken by value, so it and its captures live in the coroutine's frame for as long
// as the work lasts.
QCoro::Task<> TerminalSettingsLogic::runActionAsync(std::function<QCoro::Task<>()> action, QString success)
{
    const QPointer<TerminalSettingsLogic> alive(this);
    _busy = true;
    _error.reset();
    _notice.reset();
    emit changed();
    std::optional<QString> failure;
    try {
        QCoro::Task<> running = action();
        co_await std::move(running);
    } catch (const std::exception &error) {
        // Kept in a local because the object may already be gone when the exception arrives.
        failure = terminalFailureText(error);
    }
    if (!alive) {
        co_return;
    }
    // Cleared before `changed`, so the screen redraws with its actions available again.
    _busy = false;
    if (failure) {
        // A thrown failure replaces an error the action left itself; without one, that error still
        // holds back the success text.
        _error = failure;
    } else if (!_error && !success.isEmpty()) {
        _notice = success;
    }
    emit changed();
}

void TerminalSettingsLogic::runActionDetached(std::function<QCoro::Task<>()> action, const QString &success,
                                              const QString &what)
{
    // A second request during a running action is dropped, not queued.
    if (_busy) {
        return;
    }
    runDetached(runActionAsync(std::move(action), success), what);
}

// Makes a new checkout for the settings passed in, so callers that pass `working()` act on edits
// not yet saved. It throws when the journal is not open, so call it where exceptions are caught.
std::unique_ptr<TerminalCheckout> TerminalSettingsLogic::checkoutFor(const TerminalSettings &settings) const
{
    std::shared_ptr<ChargeJournal> journal = _inputs.journal();
    if (!journal) {
        throw UserError(QStringLiteral("La bitácora de cobros no está abierta."));
    }
    return std::make_unique<TerminalCheckout>(_inputs.makeTerminal(settings), std::move(journal),
                                              _inputs.clock, _inputs.timers, _inputs.random);
}

void TerminalSettingsLogic::save()
{
    runAction(
        [this] {
            // Checked before `working`, which would otherwise quietly put the last fee in place of
            // unreadable text.
            if (!commissionBasisPoints(_commission)) {
                throw UserError(QStringLiteral("La comisión debe ser un porcentaje, p. ej. 4.06"));
            }
            const TerminalSettings next = working();
            _inputs.store.save(next);
            // Only after the store has accepted the settings: if saving throws, the edited copy
            // stays as it was. `afterSave` comes last and so runs with the settings already
            // stored.
            _edited = next;
            if (_inputs.afterSave) {
                _inputs.afterSave(next);
            }
        },
        QStringLiteral("Configuración guardada."));
}

void TerminalSettingsLogic::reconcile(const QString &chargeId, bool allowResend)
{
    // The id is captured by value because the query goes on after this call returns.
    runActionDetached(
        [this, chargeId, allowResend]() -> QCoro::Task<> { return reconcileEntry(chargeId, allowResend); },
        QStringLiteral("Consultado."), QStringLiteral("consultar cobro"));
}

QCoro::Task<> TerminalSettingsLogic::reconcileEntry(QString chargeId, bool allowResend)
{
    const QPointer<TerminalSettingsLogic> alive(this);
    // Shared with the frame: the screen may close while the terminal answers.
    const std::shared_ptr<TerminalCheckout> checkout = checkoutFor(working());
    QCoro::Task<ChargeJournalEntry> asking = checkout->reconcile(chargeId, allowResend);
    const ChargeJournalEntry entry = co_await std::move(asking);
    if (!alive) {
        co_return;
    }
    // Read before the throw below, so the list is already up to date when the message appears.
    readUnresolved(true);
    // An approval is reported as an error on purpose: `runActionAsync` then shows this warning in
    // place of "Consultado.", which could lead to charging the customer twice.
    if (entry.state == JournalState::approved) {
        const QString reference = entry.charge ? entry.charge->reference() : QString();
        throw UserError(QStringLiteral("Ese cobro SÍ se aprobó (") + reference
                        + QStringLiteral("). No lo cobres otra vez: aplícalo a la venta."));
    }
}

void TerminalSettingsLogic::closeManually(const QString &chargeId, const QString &reason)
{
    runAction(
        [this, &chargeId, &reason] {
            checkoutFor(working())->closeManually(chargeId, reason);
            readUnresolved(true);
        },
        QStringLiteral("Cerrado."));
}

// Reads the journal again after the move. A successful read also clears `_damage`, and a failed
// one leaves the list empty.
void TerminalSettingsLogic::moveJournalAside()
{
    runAction(
        [this] {
            const std::shared_ptr<ChargeJournal> journal = _inputs.journal();
            if (!journal) {
                throw UserError(QStringLiteral("La bitácora de cobros no está abierta."));
            }
            journal->moveAside(_inputs.clock.now());
            readUnresolved(false);
        },
        QStringLiteral("Bitácora apartada. Los cobros nuevos empiezan en una bitácora vacía."));
}

// Simulating needs a charge already reported by the terminal, because `simulate` passes on its id.
// It is offered only for the simulated provider or for an account with test credentials.
bool TerminalSettingsLogic::canSimulate() const
{
    const bool practice =
        _edited.provider == TerminalProvider::simulated || (_accountStatus && _accountStatus->testMode());
    return _testRunning && _progress && _progress->charge && practice;
}

void TerminalSettingsLogic::startTestCharge()
{
    if (_testRunning || _busy) {
        return;
    }
    const std::optional<qint64> amount = testAmountCents(_testAmount);
    // Unreadable text, zero and negative amounts end here, before a checkout is made or earlier
    // results are cleared.
    if (!amount || *amount <= 0) {
        _error = QStringLiteral("Escribe un monto de prueba, p. ej. 1.00");
        _notice.reset();
        emit changed();
        return;
    }
    // Done before `_testRunning` is set: a failure here would otherwise leave the test marked as
    // running, with no task to end it.
    try {
        _testCheckout = checkoutFor(working());
    } catch (const std::exception &error) {
        fail(error);
        emit changed();
        return;
    }
    // A new signal for each test, so a cancel request for an earlier one does not carry over.
    _cancel = std::make_shared<CancelSignal>();
    _testRunning = true;
    _progress.reset();
    _outcome.reset();
    _error.reset();
    _notice.reset();
    emit changed();
    runDetached(chargeTest(*amount), QStringLiteral("cobro de prueba"));
}

QCoro::Task<> TerminalSettingsLogic::chargeTest(qint64 amount)
{
    const QPointer<TerminalSettingsLogic> alive(this);
    // Kept in the frame: the test charge runs on when the screen closes.
    const std::shared_ptr<TerminalCheckout> checkout = _testCheckout;
    const std::shared_ptr<CancelSignal> cancel = _cancel;
    // Captures the guarded pointer instead of `this`, because progress can still arrive after the
    // screen has closed.
    ChargeProgressCallback onProgress = [alive](const ChargeProgress &progress) {
        if (alive) {
            alive->_progress = progress;
            emit alive->changed();
        }
    };
    std::optional<TerminalOutcome> outcome;
    std::optional<QString> failure;
    try {
        QCoro::Task<TerminalOutcome> charging =
            checkout->charge(amount, QStringLiteral("Cobro de prueba Lumaro"), cancel, std::move(onProgress));
        outcome = co_await std::move(charging);
        // Settled before the check on `alive`, so an approved test is settled even when the screen
        // has closed meanwhile.
        if (outcome->kind == TerminalOutcomeKind::approved) {
            checkout->settle(outcome->entry.chargeId, QStringLiteral("PRUEBA"));
        }
    } catch (const UnresolvedChargeExists &unresolved) {
        failure = unresolved.userMessage() + QStringLiteral(" Resuélvelo abajo antes de cobrar otra vez.");
    } catch (const std::exception &error) {
        failure = terminalFailureText(error);
    }
    // The rest only updates the screen's state, which no longer exists if the object is gone.
    if (!alive) {
        co_return;
    }
    readUnresolved(true);
    _testRunning = false;
    _testCheckout.reset();
    _outcome = outcome;
    // Set after `readUnresolved`, so a failed charge takes precedence over an error in reading the
    // journal.
    if (failure) {
        _error = failure;
    }
    emit changed();
}

// Only asks for the cancel. The test keeps running until `charge` returns, and `chargeTest` then
// clears the flag.
void TerminalSettingsLogic::cancelTestCharge()
{
    if (_cancel && _testRunning) {
        _cancel->request();
        emit changed();
    }
}

void TerminalSettingsLogic::simulate(TerminalChargeStatus status)
{
    if (!_testCheckout || !_progress || !_progress->charge) {
        return;
    }
    // The coroutine gets its own share of the checkout and a copy of the id, because `chargeTest`
    // drops `_testCheckout` when the charge ends.
    runDetached(simulateOn(_testCheckout, _progress->charge->chargeId, status), QStringLiteral("simular"));
}

QCoro::Task<> TerminalSettingsLogic::simulateOn(std::shared_ptr<TerminalCheckout> checkout, QString chargeId,
                                                TerminalChargeStatus status)
{
    const QPointer<TerminalSettingsLogic> alive(this);
    std::optional<QString> failure;
    try {
        QCoro::Task<> simulating = checkout->terminal().simulate(chargeId, status);
        co_await std::move(simulating);
    } catch (const std::exception &error) {
        failure = QStringLiteral("No se pudo simular: ") + terminalFailureText(error);
    }
    // Success changes nothing here; only a failure is shown.
    if (alive && failure) {
        _error = failure;
        emit changed();
    }
}

QString testProgressText(const std::optional<ChargeProgress> &progress)
{
    // Covers the time between the start and the first progress report, with the same text as the
    // sending phase.
    if (!progress) {
        return QStringLiteral("Mandando el monto a la terminal…");
    }
    switch (progress->phase) {
    case ChargePhase::sending:
        return QStringLiteral("Mandando el monto a la terminal…");
    case ChargePhase::reconnecting:
        return QStringLiteral("Sin respuesta, reintentando con el mismo cobro…");
    case ChargePhase::waiting:
        return QStringLiteral("Esperando que el cliente pase la tarjeta…");
    case ChargePhase::canceling:
        return QStringLiteral("Cancelando…");
    case ChargePhase::cancelRefused:
        return progress->message.value_or(QStringLiteral("No se pudo cancelar desde la caja."));
    }
    return {};
}

// An approval may come without charge details, leaving just "Aprobada. ". With last digits 1234,
// the text ends in " · tarjeta ****1234".
QString testOutcomeText(const TerminalOutcome &outcome)
{
    if (outcome.kind != TerminalOutcomeKind::approved) {
        return unpaidOutcomeText(outcome.kind, outcome.message, outcome.entry.note);
    }
    const std::optional<TerminalCharge> &charge = outcome.entry.charge;
    QString text = QStringLiteral("Aprobada. ") + (charge ? charge->reference() : QString());
    if (charge && charge->last4) {
        text += QStringLiteral(" · tarjeta ****") + *charge->last4;
    }
    return text;
}

// An approved entry in this list was paid but has no sale yet, so the text says so and gives the
// reference to find it by. States other than pending and approved read as unanswered.
QString pendingStateText(const ChargeJournalEntry &entry)
{
    switch (entry.state) {
    case JournalState::pending:
        return QStringLiteral("en la terminal");
    case JournalState::approved:
        return QStringLiteral("APROBADO sin venta (") + (entry.charge ? entry.charge->reference() : QString())
               + QStringLiteral(")");
    default:
        return QStringLiteral("sin respuesta");
    }
}
