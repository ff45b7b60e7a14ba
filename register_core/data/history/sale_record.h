#pragma once

#include "domain/base/json.h"
#include "domain/events/sale_reversal_events.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Quantities closer than this are equal: a kilo weighed in thousandths never adds up exactly.
inline constexpr double quantityTolerance = 0.000001;

// "2" for a whole quantity, "1.500" otherwise.
QString soldQuantityText(double quantity);

// One line of a past sale; `discount` already holds its promotion, manual discount and share of
// the ticket discount.
struct SoldLine
{
    QString productId;
    QString description;
    double quantity = 0;
    qint64 unitPrice = 0;
    qint64 discount = 0;
    std::optional<QString> promotion;

    qint64 amount() const;
    // The line's net amount for a cumulative quantity, in proportion to thousandths, so shares of
    // partial refunds taken one after another never drift from the whole.
    qint64 netShare(double cumulativeQuantity) const;
};

struct SalePaymentRecord
{
    QString method;
    qint64 amount = 0;
    std::optional<QString> reference;
};

using RefundLine = SaleRefundedLine;

struct RefundRecord
{
    QDateTime at;
    std::vector<RefundLine> lines;
    std::optional<QString> reason;
    qint64 creditAmount = 0;
    qint64 cashAmount = 0;
    // Who allowed it; absent on refunds recorded before the register kept it.
    std::optional<QString> cashierId;
    std::optional<QString> cashierName;

    qint64 total() const;
};

enum class SaleStatus {
    completed,
    partiallyRefunded,
    refunded,
    voided,
};

// One past sale of this register as its sale.recorded event tells it, with its first void and its
// refunds. Times are local.
struct SaleRecord
{
    QString id;
    QString receiptNumber;
    QDateTime occurredAt;
    std::vector<SoldLine> lines;
    std::vector<SalePaymentRecord> payments;
    qint64 total = 0;
    std::optional<QString> shiftId;
    std::optional<QString> customerId;
    std::optional<QString> note;
    std::optional<QString> customerName;
    qint64 creditPortion = 0;
    qint64 ticketDiscount = 0;
    qint64 rounding = 0;
    Json payload;
    qint64 change = 0;
    std::optional<QDateTime> voidedAt;
    std::optional<QString> voidReason;
    std::vector<RefundRecord> refunds;

    SaleStatus status() const;
    bool hasRefunds() const { return !refunds.empty(); }
    qint64 netTotal() const;
    bool canBeVoided() const { return !voidedAt && refunds.empty(); }
    bool canBeRefunded() const;

    QString dateText() const;
    QString timeText() const;
    QString dayMonthText() const;
    QString clockText() const;
    QString longDateText() const;

    double refundedQuantityOf(const QString &productId) const;
    qint64 refundedAmountOf(const QString &productId) const;
    double refundableQuantityOf(const SoldLine &line) const;
    qint64 refundAmountFor(const SoldLine &line, double quantity) const;
    // Product id → quantity asked for; the lines come back in sale order.
    std::vector<RefundLine> refundLinesFor(const QHash<QString, double> &quantities) const;
    qint64 creditRefundable() const;
    // (cash, credit): credit goes back first, up to what the sale still owes the customer.
    std::pair<qint64, qint64> splitRefund(qint64 amount) const;
};
