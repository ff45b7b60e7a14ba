// The refund arithmetic of a past sale: what each refund gives back, so that the refunds of a
// line add up to its net amount and the refunds of a whole sale to its total.
#include "data/history/sale_record.h"
#include "domain/base/money.h"

#include <algorithm>

namespace {

qint64 milli(double quantity)
{
    return roundToInt64(quantity * 1000);
}

} // namespace

qint64 SoldLine::netShare(double cumulativeQuantity) const
{
    const qint64 whole = milli(quantity);
    const qint64 part = milli(cumulativeQuantity);
    if (whole < 1 || part < 1) {
        return 0;
    }
    if (part >= whole) {
        return amount();
    }
    return roundedDivision(part * amount(), whole);
}

double SaleRecord::refundedQuantityOf(const QString &productId) const
{
    double refunded = 0;
    for (const RefundRecord &refund : refunds) {
        for (const RefundLine &line : refund.lines) {
            if (line.productId == productId) {
                refunded += line.quantity;
            }
        }
    }
    return refunded;
}

qint64 SaleRecord::refundedAmountOf(const QString &productId) const
{
    qint64 refunded = 0;
    for (const RefundRecord &refund : refunds) {
        for (const RefundLine &line : refund.lines) {
            if (line.productId == productId) {
                refunded += line.amount;
            }
        }
    }
    return refunded;
}

double SaleRecord::refundableQuantityOf(const SoldLine &line) const
{
    const double remaining = line.quantity - refundedQuantityOf(line.productId);
    return remaining < quantityTolerance ? 0 : remaining;
}

qint64 SaleRecord::refundAmountFor(const SoldLine &line, double quantity) const
{
    if (quantity <= 0) {
        return 0;
    }
    if (quantity >= refundableQuantityOf(line) - quantityTolerance) {
        // The last refund of a line takes the remainder, whatever the shares before it rounded to.
        return std::max<qint64>(0, line.amount() - refundedAmountOf(line.productId));
    }
    const double refunded = refundedQuantityOf(line.productId);
    return line.netShare(refunded + quantity) - line.netShare(refunded);
}

std::vector<RefundLine> SaleRecord::refundLinesFor(const QHash<QString, double> &quantities) const
{
    std::vector<RefundLine> refundLines;
    bool emptiesSale = true;
    for (const SoldLine &line : lines) {
        const double asked = quantities.value(line.productId, 0);
        if (refundableQuantityOf(line) - asked > quantityTolerance) {
            emptiesSale = false;
        }
        if (asked > 0) {
            refundLines.push_back({line.productId, asked, refundAmountFor(line, asked)});
        }
    }
    // The cash rounding of the sale goes back with the refund that completes it.
    if (emptiesSale && rounding != 0 && !refundLines.empty()) {
        refundLines.back().amount = std::max<qint64>(0, refundLines.back().amount + rounding);
    }
    return refundLines;
}

qint64 SaleRecord::creditRefundable() const
{
    if (voidedAt) {
        return 0;
    }
    qint64 given = 0;
    for (const RefundRecord &refund : refunds) {
        given += refund.creditAmount;
    }
    return std::max<qint64>(0, creditPortion - given);
}

std::pair<qint64, qint64> SaleRecord::splitRefund(qint64 amount) const
{
    if (amount < 1) {
        return {0, 0};
    }
    const qint64 credit = std::min(amount, creditRefundable());
    return {amount - credit, credit};
}
