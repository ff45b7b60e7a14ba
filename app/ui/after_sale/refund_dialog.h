#pragma once

#include "ui/access/permission_gate.h"
#include "ui/after_sale/after_sale_parts.h"
#include "ui/after_sale/refund_logic.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CurrencyCatalog;
class LPrimaryButton;
class LRoute;
class QVBoxLayout;

struct RefundDialogInput
{
    SaleRecord sale{};
    SaleAuthorization authorization{};
    // Returned goods go back to stock (the business keeps inventory).
    bool restock = false;
    // The catalogue unit of a sold product ("kg", "liter", "unit"…), or none once it is gone.
    std::function<std::optional<QString>(const QString &productId)> unitOf{};
};

// Lets the cashier give back part or all of a past sale; it records nothing and answers the
// request, or none when the cashier leaves.
class RefundDialog final : public QWidget
{
    Q_OBJECT

public:
    static QCoro::Task<std::optional<RefundRequest>> show(QWidget *context, RefundDialogInput input,
                                                          const CurrencyCatalog &currencies);

    RefundDialog(RefundDialogInput input, const CurrencyCatalog &currencies, LRoute &route,
                 std::optional<RefundRequest> &result);

    const RefundLogic &logic() const { return _logic; }
    bool isBusy() const { return _busy; }
    // F12 and the primary button.
    void confirm();

    QWidget *frame();

private:
    QCoro::Task<> authorizeAndClose(QString reason);
    void refresh();
    QWidget *lineRow(const SoldLine &line);
    void fillSummary();
    void changed();

    RefundDialogInput _input;
    const CurrencyCatalog &_currencies;
    RefundLogic _logic;
    QPointer<LRoute> _route;
    std::optional<RefundRequest> &_result;
    bool _busy = false;
    // While the first draw is made: the first line takes the keyboard as the dialog opens.
    bool _opening = true;
    LTextController *_reason;
    AuthoriserFields _authoriser;
    QVBoxLayout *_rows;
    QVBoxLayout *_summary;
    QVBoxLayout *_pills;
    QVBoxLayout *_error;
    LPrimaryButton *_confirm = nullptr;
};
