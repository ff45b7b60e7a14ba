/*
 * Turns one sale into the figures the dashboard reads and gives each period its length, labels and
 * key. A sale answers from its summary when it has one; otherwise its JSON payload is read through
 * the tolerant value readers, so a missing or mistyped value becomes a default instead of an
 * error. Lines and payments are first picked out of the payload as maps and then converted one at
 * a time.
 */
#include "data/panorama/panorama_types.h"

#include "data/panorama/panorama_values.h"

#include <cmath>

namespace {

// The pointers lead into `payload` and hold only while it lives unchanged. A payload that is not a
// map, or a key without a list, gives an empty result.
std::vector<const Json *> mapsIn(const Json &payload, const char *key)
{
    std::vector<const Json *> maps;
    if (!payload.is_object()) {
        return maps;
    }
    const auto found = payload.find(key);
    if (found == payload.end() || !found->is_array()) {
        return maps;
    }
    for (const Json &entry : *found) {
        if (entry.is_object()) {
            maps.push_back(&entry);
        }
    }
    return maps;
}

} // namespace

// The product is rounded before the discount comes off: a price of 1050 times 1.5 less 75 gives
// 1575 - 75 = 1500. A discount larger than the price leaves a negative amount.
PanoramaLine panoramaLineOf(const Json &line)
{
    return {panoramaText(line, "productId").value_or(QString()), panoramaText(line, "description"),
            panoramaReal(line, "quantity"),
            std::llround(panoramaReal(line, "unitPrice") * panoramaReal(line, "quantity"))
                - panoramaWhole(line, "discount")};
}

PanoramaPayment panoramaPaymentOf(const Json &payment)
{
    return {panoramaText(payment, "method").value_or(QStringLiteral("cash")),
            panoramaWhole(payment, "amount"), panoramaText(payment, "currency"),
            panoramaOptionalWhole(payment, "amountInCurrency")};
}

std::vector<const Json *> PanoramaSale::lines() const
{
    return mapsIn(payload, "lines");
}

std::vector<const Json *> PanoramaSale::payments() const
{
    return mapsIn(payload, "payments");
}

qint64 PanoramaSale::total() const
{
    return summary ? summary->total : panoramaWhole(payload, "total");
}

// Rounding per line matters: two lines of 333 times 1.5 cost 500 each, 1000 together, where
// rounding their sum would give 999.
qint64 PanoramaSale::cost() const
{
    if (summary) {
        return summary->cost;
    }
    qint64 cost = 0;
    for (const Json *line : lines()) {
        cost += std::llround(panoramaReal(*line, "unitCost") * panoramaReal(*line, "quantity"));
    }
    return cost;
}

std::optional<QString> PanoramaSale::cashierName() const
{
    return summary ? summary->cashierName : panoramaText(payload, "cashierName");
}

// Without a summary the entry is a single sale; a summed entry brings its own count.
int PanoramaSale::tickets() const
{
    return summary ? summary->tickets : 1;
}

int panoramaDays(PanoramaPeriod period)
{
    switch (period) {
    case PanoramaPeriod::today:
        return 1;
    case PanoramaPeriod::week:
        return 7;
    case PanoramaPeriod::month:
        break;
    }
    return 30;
}

QString panoramaShortLabel(PanoramaPeriod period)
{
    switch (period) {
    case PanoramaPeriod::today:
        return QStringLiteral("Hoy");
    case PanoramaPeriod::week:
        return QStringLiteral("7 días");
    case PanoramaPeriod::month:
        break;
    }
    return QStringLiteral("30 días");
}

QString panoramaChartTitle(PanoramaPeriod period)
{
    return period == PanoramaPeriod::today ? QStringLiteral("Venta por hora")
                                           : QStringLiteral("Venta por día");
}

QString panoramaKey(PanoramaPeriod period)
{
    switch (period) {
    case PanoramaPeriod::today:
        return QStringLiteral("today");
    case PanoramaPeriod::week:
        return QStringLiteral("week");
    case PanoramaPeriod::month:
        break;
    }
    return QStringLiteral("month");
}
