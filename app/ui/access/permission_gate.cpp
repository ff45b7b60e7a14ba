/*
 * Decides whether a privileged action may go ahead, from marks hung on widgets as child objects.
 * requirePermission() climbs from the asking widget to the nearest mark: NobodySignedInYet lets
 * the action through, ActingCashier leads on to ensurePermission(), and no mark means refusal.
 * ensurePermission() accepts the cashier's own right, or else opens a prompt where another person
 * can authorise. The repository is held by reference or pointer, so it has to outlive the marks
 * and callbacks.
 */
#include "ui/access/permission_gate.h"

#include "data/cashiers/cashier_repository.h"

#include <QWidget>

namespace {

// The nearest mark of either kind on `place` or above it.
QObject *nearestMark(const QWidget *place)
{
    // Direct children only, so a mark on a sibling or deeper down doesn't count. The first level
    // with a mark ends the climb: a page marked NobodySignedInYet inside a window marked
    // ActingCashier answers NobodySignedInYet.
    for (const QWidget *widget = place; widget != nullptr; widget = widget->parentWidget()) {
        if (auto *acting = widget->findChild<ActingCashier *>(QString(), Qt::FindDirectChildrenOnly)) {
            return acting;
        }
        if (auto *nobody = widget->findChild<NobodySignedInYet *>(QString(), Qt::FindDirectChildrenOnly)) {
            return nobody;
        }
    }
    return nullptr;
}

AuthorizeCallback authorizeWith(CashierRepository &repository, CashierPermission permission)
{
    return [&repository, permission](std::optional<qint64> number, QString pin) {
        return repository.authorize(std::move(pin), permission, number);
    };
}

} // namespace

ActingCashier::ActingCashier(QWidget *subtree, Cashier cashier, CashierRepository &repository)
    : QObject(subtree)
    , _cashier(std::move(cashier))
    , _repository(&repository)
{
    setObjectName(QStringLiteral("acting-cashier"));
}

ActingCashier *ActingCashier::install(QWidget *subtree, Cashier cashier, CashierRepository &repository)
{
    // Clears both kinds, as a widget holds one mark at most. Pointers to the old mark are dead
    // after this.
    delete subtree->findChild<ActingCashier *>(QString(), Qt::FindDirectChildrenOnly);
    delete subtree->findChild<NobodySignedInYet *>(QString(), Qt::FindDirectChildrenOnly);
    return new ActingCashier(subtree, std::move(cashier), repository);
}

ActingCashier *ActingCashier::maybeOf(const QWidget *place)
{
    // Also null when the nearest mark is NobodySignedInYet; an ActingCashier higher up is not
    // considered.
    return qobject_cast<ActingCashier *>(nearestMark(place));
}

NobodySignedInYet::NobodySignedInYet(QWidget *subtree)
    : QObject(subtree)
{
    setObjectName(QStringLiteral("nobody-signed-in-yet"));
}

NobodySignedInYet *NobodySignedInYet::install(QWidget *subtree)
{
    // nearestMark() looks for ActingCashier first, so one left here would hide the new mark.
    delete subtree->findChild<ActingCashier *>(QString(), Qt::FindDirectChildrenOnly);
    delete subtree->findChild<NobodySignedInYet *>(QString(), Qt::FindDirectChildrenOnly);
    return new NobodySignedInYet(subtree);
}

SaleAuthorization SaleAuthorization::of(Cashier cashier, CashierRepository &repository)
{
    // Whether numbers are asked is read once, here; a later change in the repository doesn't reach
    // this copy.
    return SaleAuthorization{
        std::move(cashier),
        [&repository](std::optional<qint64> number, QString pin, CashierPermission permission) {
            return repository.authorize(std::move(pin), permission, number);
        },
        repository.usesPersonNumbers()};
}

QCoro::Task<bool> requirePermission(QPointer<QWidget> place, CashierPermission permission)
{
    if (!place) {
        co_return false; // the screen went away before it asked
    }
    QObject *mark = nearestMark(place);
    if (qobject_cast<NobodySignedInYet *>(mark) != nullptr) {
        co_return true;
    }
    auto *acting = qobject_cast<ActingCashier *>(mark);
    Q_ASSERT_X(acting != nullptr, "requirePermission",
               "a privileged action was asked from a place with no acting cashier above it");
    // Reached where asserts are compiled out, so a release build refuses the action.
    if (acting == nullptr) {
        co_return false;
    }
    // Started in a statement of its own: g++ 12 may destroy twice an argument made inside an
    // awaited expression.
    QCoro::Task<std::optional<Cashier>> check =
        ensurePermission(place, acting->cashier(), acting->repository(), permission);
    const std::optional<Cashier> allowed = co_await std::move(check);
    co_return allowed.has_value();
}

QCoro::Task<std::optional<Cashier>> ensurePermission(QPointer<QWidget> place, Cashier cashier,
                                                     CashierRepository &repository,
                                                     CashierPermission permission,
                                                     std::optional<QString> module)
{
    // Tested before place, so a cashier with the right needs no living widget; only the prompt
    // does.
    if (cashier.can(permission)) {
        co_return cashier;
    }
    if (!place) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<Cashier>> prompt =
        AuthorizationDialog::show(place, {.cashierName = cashier.name,
                                          .permission = permission,
                                          .module = std::move(module),
                                          .askNumber = repository.usesPersonNumbers(),
                                          .authorize = authorizeWith(repository, permission)});
    co_return co_await std::move(prompt);
}
