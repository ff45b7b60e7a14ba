#pragma once

#include "ui/purchasing/new_order_dialog_logic.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

class CurrencyCatalog;
class LRoute;
class LTextLabel;
class PurchaseOrderRepository;
class QVBoxLayout;
class QWidget;

// The body of "Nueva orden de compra": the supplier, one quantity per product it brings with the
// cost and amount beside it, and the approximate total.
class NewOrderDialog final : public QWidget
{
    Q_OBJECT

public:
    NewOrderDialog(NewOrderInputs inputs, const CurrencyCatalog &currencies, LRoute &route,
                   std::optional<NewOrderResult> &made);

    QWidget *frame();
    const NewOrderLogic &logic() const { return _logic; }
    void confirm();

private:
    void renderSelect();
    void renderLines();
    void showFigures(std::size_t row);

    NewOrderLogic _logic;
    const CurrencyCatalog &_currencies;
    LRoute &_route;
    std::optional<NewOrderResult> &_made;
    QVBoxLayout *_column;
    QWidget *_select = nullptr;
    QVBoxLayout *_lines;
    std::vector<LTextLabel *> _costs;
    std::vector<LTextLabel *> _amounts;
    LTextLabel *_total = nullptr;
    QWidget *_dialog = nullptr;
};

// Asks for the supplier and quantities of a new order; none when dismissed.
QCoro::Task<std::optional<NewOrderResult>> showNewOrderDialog(QWidget *context, NewOrderInputs inputs,
                                                              const CurrencyCatalog &currencies);

// What the reorder rule suggests of one supplier's products: product id to quantity.
QHash<QString, qint64> suggestedFrom(PurchaseOrderRepository &orders, const QString &supplierId);
