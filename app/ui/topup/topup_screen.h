#pragma once

#include "ui/services_sale/services_screen.h"
#include "ui/topup/topup_logic.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class LTextController;
class LTextField;

using TopupScreenInputs = ServicesScreenInputs;

// Sells phone airtime and electronic PINs: the cashier picks the kind, the carrier and the
// amount, types the number twice and sends; the screen shows the outcome and follows up an
// unconfirmed one by itself.
class TopupScreen final : public ServicesScreen
{
    Q_OBJECT

public:
    explicit TopupScreen(TopupScreenInputs inputs, QWidget *parent = nullptr);
    ~TopupScreen() override;

    TopupLogic &logic() { return *_logic; }

private:
    void redraw() override;
    QWidget *leftCard();
    QWidget *middleCard();
    QWidget *summaryCard();
    void makeFields();

    std::unique_ptr<TopupLogic> _logic;
    LTextController *_phone;
    LTextController *_phoneAgain;
    QPointer<LTextField> _phoneField;
    QPointer<LTextField> _phoneAgainField;
    ServiceKind _fieldsKind = ServiceKind::topup;
};
