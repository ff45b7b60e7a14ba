#pragma once

#include "domain/suppliers/supplier_delivery.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include <optional>

class Clock;
class QWidget;

// The expiry and lot written for one delivery line; no date clears the expiry.
struct LineExpiry
{
    std::optional<QDate> expiresAt;
    QString lot;
};

// Asks the expiry date and lot of what arrived on a line, starting from what it holds; none when
// the dialog was left.
QCoro::Task<std::optional<LineExpiry>> showLineExpiryDialog(QWidget *context, SupplierDeliveryLine line,
                                                            const Clock &clock);
