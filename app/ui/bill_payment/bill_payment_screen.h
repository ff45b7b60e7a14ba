#pragma once

#include "ui/bill_payment/bill_payment_logic.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CurrencyCatalog;
class LMoneyField;
class LTextController;
class LTextField;
class ServicesPage;
class ThermalPrinter;

// What the bill-payment screen is given besides the register's services sale.
struct BillPaymentScreenInputs
{
    ServicesSaleService &service;
    TimerFactory &timers;
    const CurrencyCatalog &currencies;
    QString businessName;
    // None when no printer is configured: no ticket is offered.
    ThermalPrinter *printer = nullptr;
    std::chrono::milliseconds followUpInterval{10000};
    std::function<void()> onClose;
};

// Takes utility and service bills in cash: the cashier picks the biller, scans or types the
// reference, asks what is owed or types it from the paper bill, and pays; the screen shows the
// outcome and follows up an unconfirmed payment by itself.
class BillPaymentScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit BillPaymentScreen(BillPaymentScreenInputs inputs, QWidget *parent = nullptr);
    ~BillPaymentScreen() override;

    BillPaymentLogic &logic() { return *_logic; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    QWidget *billerCard();
    QWidget *referenceCard();
    QWidget *summaryCard();
    void makeFields(const ServiceProduct &biller);
    void closeScreen();

    BillPaymentScreenInputs _inputs;
    std::unique_ptr<BillPaymentLogic> _logic;
    LTextController *_reference;
    LTextController *_amount;
    ServicesPage *_page = nullptr;
    QPointer<LTextField> _referenceField;
    QPointer<LMoneyField> _amountField;
    QString _referenceBiller;
};
