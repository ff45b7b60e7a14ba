#pragma once

#include "session/price_checker_stores.h"

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;
class TimerFactory;

// What the price checker takes from the shell besides the register's stores.
struct PriceCheckerCollaborators
{
    std::function<void()> onExit;
    TimerFactory &timers;
    // A kiosk stands alone: leaving it needs `authorizeExit`, which is dropped when the register has
    // no cashier at all (a fresh installation lets go at once).
    bool kiosk = false;
    std::function<QCoro::Task<bool>(QWidget *context)> authorizeExit{};
};

// The price checker over the register's catalogue and settings: from the menu, or as a kiosk.
QWidget *makePriceCheckerModule(const PriceCheckerStores &stores, PriceCheckerCollaborators collaborators);
