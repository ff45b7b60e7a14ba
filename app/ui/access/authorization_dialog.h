#pragma once

#include "domain/business/cashier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class LPrimaryButton;
class LRoute;
class PersonPinFields;
class QWidget;

// Decides an authorisation: the person number (when asked) and the PIN give the person who allows
// the action, or none.
using AuthorizeCallback = std::function<QCoro::Task<std::optional<Cashier>>(std::optional<qint64>, QString)>;

struct AuthorizationRequest
{
    std::optional<QString> message{};
    QString cashierName{};
    CashierPermission permission = CashierPermission::voidSale;
    // A module the person asked to open that has no permission of its own: the explanation names
    // it rather than the permission it is opened with.
    std::optional<QString> module{};
    bool askNumber = false;
    AuthorizeCallback authorize{};
};

// The prompt that asks another person to allow what the acting cashier may not do. It answers the
// authoriser, or none when closed by Cancel, its close button or Esc; a tap outside keeps it open.
class AuthorizationDialog final : public QObject
{
    Q_OBJECT

public:
    static QCoro::Task<std::optional<Cashier>> show(QWidget *context, AuthorizationRequest request);

    bool isBusy() const { return _busy; }

private:
    AuthorizationDialog(AuthorizationRequest request, LRoute &route, std::optional<Cashier> &result);
    QWidget *build(QWidget *context);
    void submit(std::optional<qint64> number, QString pin);
    QCoro::Task<> check(std::optional<qint64> number, QString pin);
    void setBusy(bool busy);
    void fieldsChanged();

    AuthorizationRequest _request;
    QPointer<LRoute> _route;
    std::optional<Cashier> &_result;
    bool _spanish = true;
    bool _busy = false;
    bool _failed = false;
    PersonPinFields *_fields = nullptr;
    LPrimaryButton *_authorizeButton = nullptr;
};
