#pragma once

#include "domain/business/cashier.h"
#include "ui/staff/staff_logic.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class CashierRepository;
class LPrimaryButton;
class LRoute;
class LTextController;
class LTextLabel;
class QWidget;

// Sets a new four-digit PIN for a person; the dialog stays open with the rule while it is refused.
class StaffPinDialog final : public QObject
{
    Q_OBJECT

public:
    // Answers whether a PIN was stored.
    static QCoro::Task<bool> show(QWidget *context, CashierRepository &repository, Cashier person);

private:
    StaffPinDialog(CashierRepository &repository, Cashier person, LRoute &route);
    QWidget *build(QWidget *context);
    void save();
    QCoro::Task<> store(QString pin);

    CashierRepository &_repository;
    Cashier _person;
    QPointer<LRoute> _route;
    StaffTexts _texts{true};
    bool _saving = false;
    LTextController *_pin;
    LTextLabel *_error = nullptr;
};
