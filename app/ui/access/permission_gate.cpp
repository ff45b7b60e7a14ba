#include "ui/access/permission_gate.h"

#include <QWidget>

ActingCashier::ActingCashier(QWidget *subtree, Cashier cashier, CashierRepository &repository)
    : QObject(subtree)
    , _cashier(std::move(cashier))
    , _repository(&repository)
{
    setObjectName(QStringLiteral("acting-cashier"));
}

ActingCashier *ActingCashier::install(QWidget *subtree, Cashier cashier, CashierRepository &repository)
{
    delete subtree->findChild<ActingCashier *>(QString(), Qt::FindDirectChildrenOnly);
    return new ActingCashier(subtree, std::move(cashier), repository);
}

ActingCashier *ActingCashier::maybeOf(const QWidget *place)
{
    for (const QWidget *widget = place; widget != nullptr; widget = widget->parentWidget()) {
        if (auto *mark = widget->findChild<ActingCashier *>(QString(), Qt::FindDirectChildrenOnly))
            return mark;
    }
    return nullptr;
}

QCoro::Task<bool> requirePermission(QPointer<QWidget> place, CashierPermission permission)
{
    ActingCashier *mark = place ? ActingCashier::maybeOf(place) : nullptr;
    if (mark == nullptr)
        co_return false;
    const std::optional<Cashier> allowed =
        co_await ensurePermission(place, mark->cashier(), mark->repository(), permission);
    co_return allowed.has_value();
}

QCoro::Task<std::optional<Cashier>> ensurePermission(QPointer<QWidget> place, Cashier cashier,
                                                     CashierRepository &repository,
                                                     CashierPermission permission)
{
    Q_UNUSED(place);
    Q_UNUSED(repository);
    if (cashier.can(permission))
        co_return cashier;
    // Until the authorisation prompt exists, an action the acting cashier may not do is refused.
    co_return std::nullopt;
}
