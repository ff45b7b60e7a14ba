#pragma once

#include "domain/suppliers/supplier.h"
#include "session/purchasing_stores.h"
#include "ui/purchasing/supplier_payment_logic.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class LRoute;
class SupplierPaymentFields;

// Asks how much is paid to a supplier, how and with which reference; it records nothing.
class PaySupplierDialog final : public QWidget
{
    Q_OBJECT

public:
    PaySupplierDialog(const Supplier &supplier, const CurrencyCatalog &currencies, LRoute &route,
                      std::optional<SupplierPaymentRequest> &result);

    const PaySupplierLogic &logic() const { return _logic; }
    QWidget *frame();
    void submit();

private:
    const Supplier _supplier;
    const CurrencyCatalog &_currencies;
    PaySupplierLogic _logic;
    QPointer<LRoute> _route;
    std::optional<SupplierPaymentRequest> &_result;
    SupplierPaymentFields *_fields = nullptr;
};

QCoro::Task<std::optional<SupplierPaymentRequest>> showPaySupplierDialog(QWidget *context, Supplier supplier,
                                                                         const CurrencyCatalog &currencies);

// Asks for cash leaving the drawer the cashier's right to withdraw (or another person's PIN).
using RequireWithdrawal = std::function<QCoro::Task<bool>(QPointer<QWidget> place)>;

// Pays a supplier: the dialog, the withdrawal right for cash, then the payment in the open shift
// (none open: no drawer movement). A refused recording is shown and nothing is kept. Answers the
// supplier with its new balance, or none when nothing was recorded.
QCoro::Task<std::optional<Supplier>> paySupplier(QWidget *context, PurchasingStores stores, Supplier supplier,
                                                 RequireWithdrawal requireWithdrawal);
