#pragma once

#include "domain/base/timestamp.h"

#include <QString>

#include <functional>
#include <optional>

class Event;

// What the sales history is asked for. Without text or shift the newest `limit` sales come back;
// with them, at most `scanLimit` of the newest sales are read to find `limit` that match.
struct SaleHistoryQuery
{
    QString text;
    std::optional<Timestamp> since;
    std::optional<QString> shiftId;
    int limit = 100;
    int scanLimit = 2000;
};

// The person who allowed a void or refund, kept beside it for the history and the shift report.
struct SaleAuthoriser
{
    QString cashierId;
    QString cashierName;
};

// What the history needs from the rest of the register. The two cash callbacks are absent when
// no shift is open: a void or refund then moves no journal.
struct SaleHistoryHooks
{
    // Takes `amount` out of the open shift's drawer (the register posts −amount).
    std::function<void(qint64 amount, const QString &kind, const QString &ref)> journalPost;
    // Takes foreign cash paid back on a void out of the open shift's drawer of that currency.
    std::function<void(const QString &currency, qint64 amount, const QString &eventId)> foreignCashOut;
    std::function<std::optional<QString>(const QString &customerId)> customerNameOf;
    // Applies a void or refund to customer credit.
    std::function<void(const Event &event)> customerEvents;
};
