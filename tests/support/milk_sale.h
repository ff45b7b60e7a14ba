#pragma once

#include "checkout/checkout_controller.h"
#include "data/catalog/catalog_sqlite.h"
#include "domain/sale/cart.h"
#include "session/register.h"
#include "support/wait_for_task.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/shell_screens.h"

#include <QWidget>

#include <gtest/gtest.h>

// Two litres of milk sold for $50.00 in cash through the shell's own checkout, without a ticket.
inline void sellTwoMilksInCash(QWidget &window, RegisterShell &shell, Cart &cart, Register &reg)
{
    auto *wiring = window.findChild<ShellWiring *>();
    ASSERT_NE(wiring, nullptr);
    cart.add(*reg.catalog().findById(QStringLiteral("p-leche")), 2);
    Payment cash;
    cash.method = QStringLiteral("cash");
    cash.amount = 5000;
    CheckoutPayment payment;
    payment.payments = {cash};
    payment.print = false;
    waitForTask(wiring->checkout(shell).complete(payment));
}
