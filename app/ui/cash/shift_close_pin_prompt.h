#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class CashierRepository;
class LRoute;
class LTextController;
class LTextLabel;

using ShiftPinCheck = std::function<QCoro::Task<bool>(std::optional<qint64> personNumber, QString pin)>;

// Who may close a shift with a PIN: the shift's own cashier or an owner or administrator, each
// active. The PIN goes through the cashier store's counted lock-out like every PIN check; a locked
// PIN fails with the store's message.
ShiftPinCheck shiftClosePinCheck(CashierRepository &cashiers, const QString &shiftCashierId);

// The PIN dialog of the close: four digits, sent by the fourth; "PIN incorrecto" keeps it open.
// It closes its route with the accepted PIN.
class ShiftClosePinPrompt final : public QWidget
{
    Q_OBJECT

public:
    ShiftClosePinPrompt(ShiftPinCheck verify, LRoute &route, QWidget *parent = nullptr);

    void submit();
    bool isChecking() const { return _checking; }

private:
    QCoro::Task<> checkAsync(QString pin);
    void showError(const QString &text);

    ShiftPinCheck _verify;
    LRoute &_route;
    LTextController *_pin;
    LTextLabel *_error;
    bool _checking = false;
};
