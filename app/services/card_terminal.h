#pragma once

#include "data/sales/card_charge_settler.h"
#include "data/terminal/terminal_settings.h"
#include "domain/terminal/payment_terminal.h"

#include <QString>

#include <functional>
#include <memory>

class ChargeJournal;
class Clock;
class MercadoPagoPointAccount;
class RandomSource;
class TerminalCheckout;
class TimerFactory;

struct CardTerminalInputs
{
    QString settingsPath;
    QString journalPath;
    // The terminal for given settings: simulated or the provider's.
    std::function<std::unique_ptr<SimulatableTerminal>(const TerminalSettings &)> makeTerminal;
    const Clock &clock;
    TimerFactory &timers;
    RandomSource &random;
    // The business's Mercado Pago account on the server; none without the register's server token.
    std::function<std::shared_ptr<MercadoPagoPointAccount>()> makeAccount{};
};

// The register's card terminal: one settings store, one journal and, for a provider the register
// drives, one checkout. Opening again (after the settings are saved) makes a new checkout over the
// journal still open when a charge or a consultation of an earlier checkout holds it: two journals
// on one file would overwrite each other, and the running charge must still land its answers.
class CardTerminal final : public CardChargeSettler
{
public:
    explicit CardTerminal(CardTerminalInputs inputs);
    ~CardTerminal() override;

    // Reads the settings, opens the journal (or takes the one still held) and builds the checkout,
    // then asks about the charges still open without waiting for the answers.
    void open();
    // The start-up task: open() once the register is open.
    QCoro::Task<> start();
    void close();

    TerminalSettingsStore &store() { return _store; }
    // None before opening and after closing.
    ChargeJournal *journal() const { return _journal.get(); }
    // None for a provider the register does not drive, or before opening. Shared: a charge keeps
    // its checkout and journal until it ends, even when the settings are saved meanwhile.
    const std::shared_ptr<TerminalCheckout> &checkout() const { return _checkout; }
    const std::shared_ptr<ChargeJournal> &sharedJournal() const { return _journal; }
    std::unique_ptr<SimulatableTerminal> terminalFor(const TerminalSettings &settings) const;
    std::shared_ptr<MercadoPagoPointAccount> account() const;
    const Clock &clock() const { return _inputs.clock; }
    TimerFactory &timers() const { return _inputs.timers; }
    RandomSource &random() const { return _inputs.random; }

    // A charge that is not approved and waiting for its sale is refused.
    CardSettlement settle(const QString &chargeId, const QString &saleReference) override;

private:
    CardTerminalInputs _inputs;
    TerminalSettingsStore _store;
    std::shared_ptr<ChargeJournal> _journal;
    // The journal as long as anything still holds it, closed or not.
    std::weak_ptr<ChargeJournal> _held;
    std::shared_ptr<TerminalCheckout> _checkout;
};
