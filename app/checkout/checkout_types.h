#pragma once

#include "domain/cash/cash_limit.h"
#include "domain/sale/payment.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What the payment panel or a quick-cash charge hands over once the payments cover the total.
struct CheckoutPayment
{
    std::vector<Payment> payments;
    qint64 change = 0;
    bool print = true;
};

enum class CheckoutTone { good, warning, bad, info };

// One line the sale screen shows at the top of its catalogue column or as a toast.
struct CheckoutMessage
{
    QString text;
    CheckoutTone tone = CheckoutTone::info;

    bool operator==(const CheckoutMessage &) const = default;
};

enum class CompletionStatus {
    // Another completion of this checkout was still running: nothing was done.
    busy,
    // Nothing was recorded; the cart and the payment panel stay as they were.
    failed,
    recorded,
    // Recorded and printed, but a projection is still owed and will be tried again.
    recordedWithErrors,
};

struct CheckoutCompletion
{
    CompletionStatus status = CompletionStatus::busy;
    std::optional<QString> receiptNumber;
    // The toast to show; none while busy.
    std::optional<CheckoutMessage> toast;
    // The drawer is over its limit after this sale: the withdrawal the shell asks for next.
    std::optional<CashLimitStatus> overLimit;

    bool isRecorded() const
    {
        return status == CompletionStatus::recorded || status == CompletionStatus::recordedWithErrors;
    }
};

// The print question of a quick-cash charge: the answer, or none when the screen that asked went
// away meanwhile; the charge then stops before anything is recorded and the cart stays whole.
using PrintQuestion = std::function<QCoro::Task<std::optional<bool>>()>;

// The outcome of the charge entry with a chosen cash amount: a notice when it did not start, the
// completion when it did.
struct QuickCashOutcome
{
    std::optional<CheckoutMessage> notice;
    std::optional<CheckoutCompletion> completion;
};
