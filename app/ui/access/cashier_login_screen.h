#pragma once

#include "ui/access/cashier_login_logic.h"
#include "ui/design/tokens/l_timer.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class Clock;
class LTextLabel;
class QKeyEvent;
class QVBoxLayout;

// What the shell shows while nobody is signed in: number and PIN, the people list, the PIN alone
// while nobody has a number, and the first person when nobody is here yet. Keyboard first.
class CashierLoginScreen final : public QWidget
{
    Q_OBJECT

public:
    CashierLoginScreen(CashierLoginInputs inputs, const Clock &clock,
                       LTimerFactory timers = eventLoopTimers(), QWidget *parent = nullptr);
    ~CashierLoginScreen() override;

    CashierLoginLogic &logic() { return *_logic; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);
    void refresh();
    void placeKeyboard(const QString &key, bool ringed);
    void refreshSide();
    void buildEmptyCard(QVBoxLayout *card);
    void showPullLine();
    void buildNumberCard(QVBoxLayout *card);
    void buildPeopleCard(QVBoxLayout *card);
    void buildPinCard(QVBoxLayout *card);
    void addBoxes(QVBoxLayout *card, const QString &key, const QString &typed, bool masked);
    void addMessage(QVBoxLayout *card, const std::optional<QString> &hint);
    void addKeypad(QVBoxLayout *card);
    void pressKey(const QString &key);
    void openFirstPerson();
    QCoro::Task<> createFirstPerson();
    void flash();
    void pollPeople();
    void tickClock();

    const Clock &_clock;
    LTimerFactory _timers;
    CashierLoginLogic *_logic;
    QWidget *_frame = nullptr;
    QWidget *_card = nullptr;
    LTextLabel *_clockLabel = nullptr;
    LTextLabel *_dateLabel = nullptr;
    // The waiting card's line of the pull under way; gone with the card.
    QPointer<LTextLabel> _pullLabel;
    // Nobody is here yet: the card waits for the people to arrive.
    bool _waiting = false;
    std::unique_ptr<LTimerHandle> _flashTimer;
    std::unique_ptr<LTimerHandle> _pollTimer;
    std::unique_ptr<LTimerHandle> _clockTimer;
};
