#pragma once

#include "domain/business/cashier.h"
#include "ui/access/authorization_dialog.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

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

// Marks a subtree shown while nobody can be signed in yet (onboarding, the very first person), where
// privileged actions go ahead without a check.
class NobodySignedInYet final : public QObject
{
    Q_OBJECT

public:
    static NobodySignedInYet *install(QWidget *subtree);

private:
    explicit NobodySignedInYet(QWidget *subtree);
};

// What the refund and void dialogs receive to let another person allow what the acting cashier may
// not do.
struct SaleAuthorization
{
    Cashier cashier;
    // Number (when asked) and PIN of the person who allows the action, or none.
    std::function<QCoro::Task<std::optional<Cashier>>(std::optional<qint64>, QString, CashierPermission)>
        authorizeCallback;
    bool askNumber = false;

    bool allows(CashierPermission permission) const { return cashier.can(permission); }
    QCoro::Task<std::optional<Cashier>> authorize(std::optional<qint64> number, QString pin,
                                                  CashierPermission permission) const
    {
        return authorizeCallback(number, std::move(pin), permission);
    }

    // Bound to the cashier store of the open register.
    static SaleAuthorization of(Cashier cashier, CashierRepository &repository);
};

// Whether the action may go ahead for the cashier acting at `place`: the acting cashier's own right,
// or another person's authorisation. A place with nobody acting above it is refused (a mistake of the
// caller, asserted in debug builds) unless it is marked as a place where nobody is signed in yet.
QCoro::Task<bool> requirePermission(QPointer<QWidget> place, CashierPermission permission);

// The cashier who allows the action (the given cashier, or whoever authorised it), or none. A
// module without a permission of its own is named in the prompt instead of the permission.
QCoro::Task<std::optional<Cashier>> ensurePermission(QPointer<QWidget> place, Cashier cashier,
                                                     CashierRepository &repository,
                                                     CashierPermission permission,
                                                     std::optional<QString> module = std::nullopt);
