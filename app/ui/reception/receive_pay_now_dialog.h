#pragma once

#include "ui/reception/receive_pay_now_logic.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

class CurrencyCatalog;
class LRoute;
class LTextController;
class QVBoxLayout;

// Asks how much of a delivery is paid on the spot, how and with which reference; it records nothing.
class ReceivePayNowDialog final : public QWidget
{
    Q_OBJECT

public:
    ReceivePayNowDialog(qint64 total, bool shiftOpen, const CurrencyCatalog &currencies, LRoute &route,
                        std::optional<DeliveryPayment> &result);

    QWidget *frame();
    void submit();

private:
    void refresh();
    LTextController *detailController(const QString &key);

    ReceivePayNowLogic _logic;
    const bool _shiftOpen;
    const CurrencyCatalog &_currencies;
    QPointer<LRoute> _route;
    std::optional<DeliveryPayment> &_result;
    QHash<QString, LTextController *> _details;
    QVBoxLayout *_varying = nullptr;
};

// The payment chosen, or none when the dialog was left.
QCoro::Task<std::optional<DeliveryPayment>>
showReceivePayNowDialog(QWidget *context, qint64 total, bool shiftOpen, const CurrencyCatalog &currencies);
