#pragma once

#include "ui/bill_payment/bill_payment_logic.h"
#include "ui/services_sale/services_screen.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class LMoneyField;
class LTextController;
class LTextField;

using BillPaymentScreenInputs = ServicesScreenInputs;

// Takes utility and service bills in cash: the cashier picks the biller, scans or types the
// reference, asks what is owed or types it from the paper bill, and pays; the screen shows the
// outcome and follows up an unconfirmed payment by itself.
class BillPaymentScreen final : public ServicesScreen
{
    Q_OBJECT

public:
    explicit BillPaymentScreen(BillPaymentScreenInputs inputs, QWidget *parent = nullptr);
    ~BillPaymentScreen() override;

    BillPaymentLogic &logic() { return *_logic; }

private:
    void redraw() override;
    QWidget *billerCard();
    QWidget *referenceCard();
    QWidget *summaryCard();
    void makeFields(const ServiceProduct &biller);

    std::unique_ptr<BillPaymentLogic> _logic;
    LTextController *_reference;
    LTextController *_amount;
    QPointer<LTextField> _referenceField;
    QPointer<LMoneyField> _amountField;
    QString _referenceBiller;
};
