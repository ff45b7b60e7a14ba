#pragma once

#include "session/invoices_stores.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

class QWidget;

// Asks the customer's fiscal data for one sale and records the request for the server to stamp.
// A sale that already asked shows the earlier request and records a second one only when the
// cashier confirms. Answers whether a request was recorded; a recording that fails throws, with
// nothing recorded and no toast shown.
QCoro::Task<bool> requestInvoiceFor(QPointer<QWidget> context, InvoicesStores stores, QString receiptNumber,
                                    QString saleEventId);
