#pragma once

#include "domain/base/user_error.h"
#include "domain/suppliers/purchase_order.h"

#include <QString>
#include <qcoro/qcorotask.h>

// Sends a purchase order to its supplier by e-mail. Completes when the order was accepted;
// throws otherwise. It does not mark the order sent: the caller does, after success.
class PurchaseOrderSender
{
public:
    virtual ~PurchaseOrderSender() = default;
    virtual QCoro::Task<> sendEmail(PurchaseOrder order, QString to) = 0;
};

// The server refused a purchase-order e-mail; the message is the server's, or its status.
class PurchaseOrderSendError final : public UserError
{
public:
    explicit PurchaseOrderSendError(const QString &message)
        : UserError(message)
    {
    }
};
