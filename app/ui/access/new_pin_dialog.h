#pragma once

#include "domain/business/cashier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class LRoute;
class LTextController;
class LTextLabel;
class QWidget;

// Stores a new PIN for a person: cashier id and PIN.
using ChangePinCallback = std::function<QCoro::Task<>(QString, QString)>;

// Makes a person who entered with a temporary PIN choose their own before entering. Answers true
// once the new PIN is stored; Esc and the close button answer false and nothing changes.
class NewPinDialog final : public QObject
{
    Q_OBJECT

public:
    static QCoro::Task<bool> show(QWidget *context, Cashier cashier, ChangePinCallback changePin);

private:
    NewPinDialog(Cashier cashier, ChangePinCallback changePin, LRoute &route);
    QWidget *build(QWidget *context);
    void save();
    QCoro::Task<> store(QString pin);
    void showError(const std::optional<QString> &error);

    Cashier _cashier;
    ChangePinCallback _changePin;
    QPointer<LRoute> _route;
    bool _saving = false;
    LTextController *_pin;
    LTextController *_again;
    LTextLabel *_error = nullptr;
};
