#pragma once

#include "ui/terminal/terminal_settings_logic.h"

#include <QWidget>

#include <functional>

class CardTerminal;
class CurrencyCatalog;
class QLineEdit;
class QVBoxLayout;

// "Terminal bancaria": which terminal the register charges on, its commission, a test charge and
// the charges still open in the journal.
class TerminalSettingsScreen final : public QWidget
{
    Q_OBJECT

public:
    TerminalSettingsScreen(TerminalSettingsInputs inputs, const CurrencyCatalog &currencies,
                           std::function<void()> onBack, QWidget *parent = nullptr);

    // Over the register's card terminal: a save opens it again with the saved settings.
    static TerminalSettingsScreen *forTerminal(CardTerminal &terminal, const CurrencyCatalog &currencies,
                                               std::function<void()> onBack);

    TerminalSettingsLogic &logic() { return _logic; }

private:
    void rebuild();
    QWidget *pendingCard();
    QWidget *providerCard();
    QWidget *accountCard();
    QWidget *accountForm();
    QWidget *deviceCard();
    QWidget *commissionCard();
    QWidget *testCard();
    void askCloseManually(const ChargeJournalEntry &entry);
    void askMoveAside();

    TerminalSettingsLogic _logic;
    const CurrencyCatalog &_currencies;
    QVBoxLayout *_content;
    QLineEdit *_commission;
    QLineEdit *_terminalId;
    QLineEdit *_testAmount;
    QLineEdit *_ownerEmail;
    QLineEdit *_ownerPassword;
    QLineEdit *_accessToken;
};
