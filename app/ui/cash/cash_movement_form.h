#pragma once

#include "ui/cash/cash_movement_form_logic.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class LTextController;
class QVBoxLayout;

using CashMovementSubmit = std::function<QCoro::Task<bool>(CashMovementRequest request)>;

// The form of a deposit or a withdrawal. It records nothing: the request goes to `onSubmit`, at
// most one at a time.
class CashMovementForm final : public QWidget
{
    Q_OBJECT

public:
    CashMovementForm(const CashMovementFormInput &input, CashMovementSubmit onSubmit,
                     std::function<void()> onCancel, QWidget *parent = nullptr);

    CashMovementFormLogic &logic() { return _logic; }
    void confirm();

private:
    QCoro::Task<> submitAsync(CashMovementRequest request);
    void rebuild();

    CashMovementFormLogic _logic;
    CashMovementSubmit _onSubmit;
    std::function<void()> _onCancel;
    LTextController *_amount;
    LTextController *_supplier;
    QVBoxLayout *_column;
};

// The form on its card, centred in a layer over a window of the given size: at most 480 wide, and
// as tall as what it holds (it grows with a supplier's field), never taller than the window allows.
QWidget *cashMovementSheet(CashMovementForm *form, QSize window);

// One movement on one line: the sign tile, what it was, when, and the amount.
QWidget *cashMovementRow(const CashMovement &movement, QWidget *parent = nullptr);
