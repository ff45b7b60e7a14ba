/*
 * Works out what a past sale shows and what is left of it: quantities and dates as text, line
 * amounts, status and net total. Nothing is cached: each answer is computed from the record's
 * void, refunds and lines as they stand, so those must be attached first. A void outranks refunds
 * wherever both matter.
 */
#include "data/history/sale_record.h"

#include "domain/base/money.h"

#include <cmath>

namespace {

const char *const monthAbbreviations[] = {"ene", "feb", "mar", "abr", "may", "jun",
                                          "jul", "ago", "sep", "oct", "nov", "dic"};

} // namespace

QString soldQuantityText(double quantity)
{
    const double whole = std::round(quantity);
    // The tolerance absorbs floating-point residue: 1.9999999 prints as "2", while 1.5 prints as
    // "1.500".
    if (std::abs(quantity - whole) < quantityTolerance) {
        return QString::number(roundToInt64(quantity));
    }
    return QString::number(quantity, 'f', 3);
}

qint64 SoldLine::amount() const
{
    // The product is rounded before the discount, already whole cents, comes off: 2000 × 1.5 − 200
    // gives 2800.
    return roundToInt64(static_cast<double>(unitPrice) * quantity) - discount;
}

qint64 RefundRecord::total() const
{
    qint64 sum = 0;
    for (const RefundLine &line : lines) {
        sum += line.amount;
    }
    return sum;
}

SaleStatus SaleRecord::status() const
{
    if (voidedAt) {
        return SaleStatus::voided;
    }
    if (refunds.empty()) {
        return SaleStatus::completed;
    }
    double remaining = 0;
    for (const SoldLine &line : lines) {
        remaining += refundableQuantityOf(line);
    }
    // Fractional refunds can leave a tiny remainder, so a sum within the tolerance counts as fully
    // refunded.
    return remaining > quantityTolerance ? SaleStatus::partiallyRefunded : SaleStatus::refunded;
}

qint64 SaleRecord::netTotal() const
{
    if (voidedAt) {
        return 0;
    }
    qint64 refunded = 0;
    for (const RefundRecord &refund : refunds) {
        refunded += refund.total();
    }
    return total - refunded;
}

bool SaleRecord::canBeRefunded() const
{
    if (voidedAt) {
        return false;
    }
    for (const SoldLine &line : lines) {
        if (refundableQuantityOf(line) > 0) {
            return true;
        }
    }
    return false;
}

QString SaleRecord::dateText() const
{
    return occurredAt.toString(QStringLiteral("yyyy-MM-dd"));
}

QString SaleRecord::timeText() const
{
    return occurredAt.toString(QStringLiteral("HH:mm"));
}

QString SaleRecord::dayMonthText() const
{
    return occurredAt.toString(QStringLiteral("dd/MM"));
}

QString SaleRecord::clockText() const
{
    const int hour = occurredAt.time().hour();
    // Hours 0 and 12 both show as 12, told apart by the suffix below; 13 shows as 1.
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(twelve)
        .arg(occurredAt.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QStringLiteral("a. m.") : QStringLiteral("p. m."));
}

QString SaleRecord::longDateText() const
{
    const QDate date = occurredAt.date();
    // QDate counts months from 1 and the table from 0, so March, month 3, reads entry 2, "mar".
    return QStringLiteral("%1 %2 %3")
        .arg(date.day())
        .arg(QLatin1String(monthAbbreviations[date.month() - 1]))
        .arg(date.year());
}
