#pragma once

#include "data/history/sale_record.h"
#include "ui/access/permission_gate.h"
#include "ui/after_sale/after_sale_parts.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CurrencyCatalog;
class LPrimaryButton;
class LRoute;
class QVBoxLayout;

struct VoidSaleRequest
{
    QString reason;
    Cashier authoriser;
};

// The unit a product is sold by ("kg", "liter", "unit"), when known.
using ProductUnitOf = std::function<std::optional<QString>(const QString &productId)>;

struct VoidSaleDialogInput
{
    SaleRecord sale{};
    SaleAuthorization authorization{};
    bool restock = false;
    ProductUnitOf unitOf{};
};

// The lines of the summary of what a void gives back; absent lines are not shown.
struct VoidSaleSummary
{
    qint64 returned = 0;
    std::optional<QString> creditLine;
    std::optional<QString> stockLine;
};
VoidSaleSummary voidSaleSummary(const SaleRecord &sale, bool restock, const CurrencyCatalog &currencies,
                                const ProductUnitOf &unitOf = {});

// Confirms the cancellation of a whole past sale; it records nothing and answers the request, or
// none when the cashier backs out.
class VoidSaleDialog final : public QWidget
{
    Q_OBJECT

public:
    static QCoro::Task<std::optional<VoidSaleRequest>> show(QWidget *context, VoidSaleDialogInput input,
                                                            const CurrencyCatalog &currencies);

    VoidSaleDialog(VoidSaleDialogInput input, const CurrencyCatalog &currencies, LRoute &route,
                   std::optional<VoidSaleRequest> &result);

    bool isBusy() const { return _busy; }
    void confirm();
    QWidget *frame();

private:
    QCoro::Task<> authorizeAndClose(QString reason);
    void refresh();
    void changed();

    VoidSaleDialogInput _input;
    const CurrencyCatalog &_currencies;
    QPointer<LRoute> _route;
    std::optional<VoidSaleRequest> &_result;
    bool _busy = false;
    std::optional<QString> _error;
    LTextController *_reason;
    AuthoriserFields _authoriser;
    QVBoxLayout *_pills;
    QVBoxLayout *_errorPlace;
    LPrimaryButton *_confirm = nullptr;
};
