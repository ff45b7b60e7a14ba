#pragma once

#include "ui/services_sale/services_screen_parts.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

class CurrencyCatalog;
class ServicesSaleService;
class ServicesScreenLogic;
class ThermalPrinter;
class TimerFactory;

// What a services screen is given besides the register's services sale.
struct ServicesScreenInputs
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

// The frame the top-up and bill-payment screens share: the page with its header, Esc and "Volver"
// leaving, the catalogue loaded on opening and again on "Reintentar", and the body redrawn when
// the width crosses a step. Each screen draws its own three cards.
class ServicesScreen : public QWidget
{
    Q_OBJECT

protected:
    // The subtitle is the business's name followed by `subtitleTail`.
    ServicesScreen(ServicesScreenInputs inputs, const QString &key, const QString &title,
                   const QString &subtitleTail, QWidget *parent);

    // Called once by the screen when its logic exists: loads the catalogue.
    void start(ServicesScreenLogic &logic);
    virtual void redraw() = 0;
    // Fills in what both screens do (logic, currencies, retry, consult, checks, print) and draws.
    void redrawPage(ServicesBodySpec spec, const QList<QWidget *> &kept);
    void closeScreen();

    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    ServicesScreenInputs _inputs;

private:
    ServicesPage *_page = nullptr;
    ServicesScreenLogic *_logic = nullptr;
    // A change seen before the screen is shown is drawn once it is, at the width it then has.
    bool _drawOnShow = false;
};
