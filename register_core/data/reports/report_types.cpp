/*
 * Derives the figures that a report does not store.
 */
#include "data/reports/report_types.h"

#include "domain/base/money.h"

#include <cmath>

qint64 SalesReport::averageTicket() const
{
    // A period without tickets averages 0 instead of dividing by zero.
    return tickets == 0 ? 0 : roundedDivision(total, tickets);
}

QDate SalesReport::lastDay() const
{
    // `to` is exclusive, so one microsecond earlier still lies in the period.
    return to.plusMicros(-1).toDateTime().toLocalTime().date();
}

std::optional<double> ReportComparison::change(qint64 current, qint64 previous)
{
    if (previous == 0) {
        return std::nullopt;
    }
    // Dividing by the magnitude keeps the sign meaningful after a loss: from -50 to 100 gives
    // +300.
    return static_cast<double>(current - previous) * 100.0 / std::abs(static_cast<double>(previous));
}
