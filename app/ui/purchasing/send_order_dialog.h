#pragma once

#include "ui/purchasing/send_order_dialog_logic.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class LRoute;
class LTextController;
class QVBoxLayout;

// The body of the "Enviar" dialog: the channel pills and, unless the order goes on paper, the
// recipient with its error under it.
class SendOrderDialog final : public QWidget
{
    Q_OBJECT

public:
    SendOrderDialog(const PurchaseOrder &order, SendOrderChoice choice, LRoute &route,
                    std::optional<SendOrderRequest> &chosen);

    QWidget *frame();
    const SendOrderChoice &choice() const { return _choice; }
    void confirm();

private:
    void render();

    SendOrderChoice _choice;
    QString _number;
    LRoute &_route;
    std::optional<SendOrderRequest> &_chosen;
    LTextController *_to;
    QVBoxLayout *_column;
    QWidget *_dialog = nullptr;
};

// Asks how to send the order; none when the dialog was dismissed.
QCoro::Task<std::optional<SendOrderRequest>> showSendOrderDialog(QWidget *context, PurchaseOrder order,
                                                                 SendOrderChoice choice);
