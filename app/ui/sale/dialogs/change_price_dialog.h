#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

class Cart;
class Cashier;
class CashierRepository;
class CurrencyCatalog;
class LRoute;
class LTextController;
class LTextLabel;
class PriceOverrides;
class SaleLine;
class QWidget;

// The new unit price of one cart line, in cents, or none when cancelled. Shows the list price: the
// price before the line's first manual change.
QCoro::Task<std::optional<qint64>> showChangePriceDialog(QWidget *context, const SaleLine &line,
                                                         const PriceOverrides &overrides,
                                                         const CurrencyCatalog &currencies);

// The whole change of the selected line's price: the dialog first, then the right to change prices
// (the cashier's own or someone's authorisation), whose holder's name the change records. True
// when the line's price was set.
QCoro::Task<bool> changeSelectedLinePrice(QWidget *context, Cart &cart, std::optional<int> selectedLine,
                                          PriceOverrides &overrides, Cashier cashier,
                                          CashierRepository &cashiers, const CurrencyCatalog &currencies);

class ChangePriceDialog final : public QObject
{
    Q_OBJECT

public:
    ChangePriceDialog(const SaleLine &line, const PriceOverrides &overrides,
                      const CurrencyCatalog &currencies, LRoute &route);
    QWidget *build();

private:
    void accept();

    QString _description;
    QString _unit;
    qint64 _listPrice;
    const CurrencyCatalog &_currencies;
    QPointer<LRoute> _route;
    LTextController *_price;
    LTextLabel *_error = nullptr;
};
