#pragma once

#include "ui/sale/dialogs/held_sales_panel_logic.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class Clock;
class CurrencyCatalog;
class HeldSalesRepository;
class LRoute;
class HeldSalesCountBadge;
class QVBoxLayout;

// The parked tickets, oldest first: resume one (closing with its id) or discard it for good.
class HeldSalesPanel final : public QObject
{
    Q_OBJECT

public:
    // Completes with the id of the ticket to resume, or none.
    static QCoro::Task<std::optional<QString>> show(QWidget *context, HeldSalesRepository &store,
                                                    bool cartHasLines, const CurrencyCatalog &currencies,
                                                    const Clock &clock);

    HeldSalesPanel(HeldSalesRepository &store, bool cartHasLines, const CurrencyCatalog &currencies,
                   const Clock &clock, LRoute &route);
    QWidget *build();

private:
    void redraw();
    QWidget *tileFor(int position);
    void resume(const std::optional<QString> &id);
    void askToDiscard(int position);
    QCoro::Task<> discard(HeldSale sale);

    HeldSalesRepository &_store;
    bool _cartHasLines;
    const CurrencyCatalog &_currencies;
    const Clock &_clock;
    QPointer<LRoute> _route;
    HeldSalesPanelLogic _logic;
    QWidget *_list = nullptr;
    QVBoxLayout *_rows = nullptr;
    HeldSalesCountBadge *_badge = nullptr;
};

// An amber pill with the count of held sales ("1 en espera"); draws nothing below 1.
class HeldSalesCountBadge final : public QWidget
{
    Q_OBJECT

public:
    explicit HeldSalesCountBadge(int count, QWidget *parent = nullptr);
    void setCount(int count);

private:
    QWidget *_pill = nullptr;
};
