/*
 * Holds the card terminal's checkout and charge journal for as long as it is open. open rebuilds
 * both from the stored settings and starts reconciling earlier charges in the background; settle
 * works only while a checkout exists.
 */
#include "services/card_terminal.h"

#include "data/terminal/charge_journal.h"
#include "data/terminal/mercado_pago_point_account.h"
#include "data/terminal/terminal_checkout.h"
#include "domain/base/errors.h"
#include "services/detached_task.h"

namespace {

// Its own pointer keeps the checkout alive if the terminal is closed or reopened meanwhile.
QCoro::Task<> reconcileInBackground(std::shared_ptr<TerminalCheckout> checkout)
{
    try {
        QCoro::Task<std::vector<ChargeJournalEntry>> asking = checkout->reconcileAll();
        co_await std::move(asking);
    } catch (const std::exception &) {
        // What stays open is listed on the settings screen and blocks the next charge.
    }
}

} // namespace

CardTerminal::CardTerminal(CardTerminalInputs inputs)
    : _inputs(std::move(inputs))
    , _store(_inputs.settingsPath)
{
}

CardTerminal::~CardTerminal() = default;

void CardTerminal::open()
{
    close();
    // A reconciliation still running from before close may hold the journal; taking up that same
    // object avoids a second one on the same path.
    _journal = _held.lock();
    if (!_journal) {
        _journal = std::make_shared<ChargeJournal>(_inputs.journalPath);
        _held = _journal;
    }
    const TerminalSettings settings = _store.read();
    // With these providers the journal is open but there is no checkout, so settle answers
    // refused.
    if (settings.provider == TerminalProvider::none || settings.provider == TerminalProvider::clip) {
        return;
    }
    _checkout = std::make_shared<TerminalCheckout>(terminalFor(settings), _journal, _inputs.clock,
                                                   _inputs.timers, _inputs.random);
    runDetached(reconcileInBackground(_checkout), QStringLiteral("conciliar cobros con terminal"));
}

QCoro::Task<> CardTerminal::start()
{
    // There is nothing to wait for; as a coroutine, it hands an exception from open to whoever
    // awaits the task.
    open();
    co_return;
}

void CardTerminal::close()
{
    _checkout.reset();
    _journal.reset();
}

std::unique_ptr<SimulatableTerminal> CardTerminal::terminalFor(const TerminalSettings &settings) const
{
    return _inputs.makeTerminal(settings);
}

std::shared_ptr<MercadoPagoPointAccount> CardTerminal::account() const
{
    return _inputs.makeAccount ? _inputs.makeAccount() : nullptr;
}

CardSettlement CardTerminal::settle(const QString &chargeId, const QString &saleReference)
{
    if (!_checkout) {
        return CardSettlement::refused;
    }
    try {
        _checkout->settle(chargeId, saleReference);
    } catch (const StateError &) {
        return CardSettlement::refused;
    }
    return CardSettlement::settled;
}
