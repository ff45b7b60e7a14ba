#pragma once

#include "domain/cashier.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <optional>

class CashierRepository;
class QWidget;

// Tells every screen below a widget who is acting on the register and which cashier store to ask.
// The shell installs one on each page and dialog it opens while a cashier is signed in.
class ActingCashier : public QObject
{
    Q_OBJECT

public:
    // Marks `subtree` (replacing an earlier mark on it) and answers the mark, owned by the subtree.
    static ActingCashier *install(QWidget *subtree, Cashier cashier, CashierRepository &repository);
    // The nearest mark on `place` or above it, or null when nobody acts there.
    static ActingCashier *maybeOf(const QWidget *place);

    const Cashier &cashier() const { return _cashier; }
    CashierRepository &repository() const { return *_repository; }

private:
    ActingCashier(QWidget *subtree, Cashier cashier, CashierRepository &repository);

    Cashier _cashier;
    CashierRepository *_repository;
};

// Whether the action may go ahead for the cashier acting at `place`: the acting cashier's own right,
// or another person's authorisation. A place with nobody acting above it is refused.
QCoro::Task<bool> requirePermission(QPointer<QWidget> place, CashierPermission permission);

// The cashier who allows the action (the given cashier, or whoever authorised it), or none.
QCoro::Task<std::optional<Cashier>> ensurePermission(QPointer<QWidget> place, Cashier cashier,
                                                     CashierRepository &repository,
                                                     CashierPermission permission);
