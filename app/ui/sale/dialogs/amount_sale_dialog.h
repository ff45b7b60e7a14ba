#pragma once

#include "domain/catalog/product.h"
#include "ui/sale/screen/sale_screen_inputs.h"

#include <QObject>
#include <QPointer>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include <optional>

class CurrencyCatalog;
class LDialog;
class LRoute;
class LTextController;
class LTextLabel;

// Asks how much money of a product the customer wants and shows the quantity to slice to. Closes
// with that quantity, with a switch to weighing, or with nothing.
class AmountSaleDialog final : public QObject
{
    Q_OBJECT

public:
    static QCoro::Task<AmountAnswer> show(QWidget *context, Product product, std::optional<qint64> amount,
                                          const CurrencyCatalog &currencies);

    AmountSaleDialog(Product product, std::optional<qint64> amount, const CurrencyCatalog &currencies,
                     LRoute &route);
    QWidget *build();

private:
    void refresh();
    void confirm();

    Product _product;
    const CurrencyCatalog &_currencies;
    LRoute *_route;
    LTextController *_amount;
    std::optional<QString> _error;
    QPointer<LTextLabel> _quantity;
    QPointer<LTextLabel> _errorLine;
    QPointer<LDialog> _dialog;
};

// The sale screen's question for an amount of money, answered by this dialog.
std::function<QCoro::Task<AmountAnswer>(QWidget *context, Product product, std::optional<qint64> amount)>
amountQuestion(const CurrencyCatalog &currencies);
