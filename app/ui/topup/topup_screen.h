#pragma once

#include "ui/topup/topup_logic.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CurrencyCatalog;
class LTextController;
class LTextField;
class ServicesPage;
class ThermalPrinter;

// What the top-up screen is given besides the register's services sale.
struct TopupScreenInputs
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

// Sells phone airtime and electronic PINs: the cashier picks the kind, the carrier and the
// amount, types the number twice and sends; the screen shows the outcome and follows up an
// unconfirmed one by itself.
class TopupScreen final : public QWidget
{
    Q_OBJECT

public:
    explicit TopupScreen(TopupScreenInputs inputs, QWidget *parent = nullptr);
    ~TopupScreen() override;

    TopupLogic &logic() { return *_logic; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    QWidget *leftCard();
    QWidget *middleCard();
    QWidget *summaryCard();
    void makeFields();
    void closeScreen();

    TopupScreenInputs _inputs;
    std::unique_ptr<TopupLogic> _logic;
    LTextController *_phone;
    LTextController *_phoneAgain;
    ServicesPage *_page = nullptr;
    QPointer<LTextField> _phoneField;
    QPointer<LTextField> _phoneAgainField;
    ServiceKind _fieldsKind = ServiceKind::topup;
};
