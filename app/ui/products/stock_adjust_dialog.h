#pragma once

#include "ui/products/stock_adjust_logic.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class Clock;
class LTextController;
class LTextLabel;
class QVBoxLayout;

struct StockAdjustDialogInput
{
    QString title{};
    QString unit = QStringLiteral("unit");
    double systemQuantity = 0;
    InventoryMovementType initialType = InventoryMovementType::inbound;
    qint64 defaultUnitCost = 0;
};

// The body of the stock adjustment dialog: kind of movement, quantity, reason and, for goods
// coming in, cost, expiry and lot. `onResult` receives the movement once the checks pass.
class StockAdjustForm final : public QWidget
{

public:
    StockAdjustForm(const StockAdjustDialogInput &input, const Clock &clock,
                    std::function<void(const StockAdjustResult &)> onResult, QWidget *parent = nullptr);

    const StockAdjustLogic &logic() const { return _logic; }
    void submit();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void showQuantityState();

    StockAdjustLogic _logic;
    const Clock &_clock;
    std::function<void(const StockAdjustResult &)> _onResult;
    LTextController *_quantity;
    LTextController *_cost;
    LTextController *_lot;
    QVBoxLayout *_column;
    LTextLabel *_difference = nullptr;
    LTextLabel *_error = nullptr;
};

// Shows the dialog; nothing when it is cancelled.
QCoro::Task<std::optional<StockAdjustResult>>
showStockAdjustDialog(QWidget *context, StockAdjustDialogInput input, const Clock &clock);
