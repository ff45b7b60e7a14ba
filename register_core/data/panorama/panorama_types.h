#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

// A sale line as the rankings read it: a missing product is "", a quantity that is not a number 0,
// the amount the price times the quantity in whole cents, less the discount.
struct PanoramaLine
{
    QString productId;
    std::optional<QString> description;
    double quantity = 0;
    qint64 amount = 0;
    // The same number on every line of one product read together from the summary; -1 otherwise.
    int productKey = -1;
};

// A payment as the figures read it: a missing method is "cash".
struct PanoramaPayment
{
    QString method;
    qint64 amount = 0;
    std::optional<QString> currency;
    std::optional<qint64> amountInCurrency;
};

// The entries of a payload's "lines" or "payments" that are maps, read as the summary reads them.
PanoramaLine panoramaLineOf(const Json &line);
PanoramaPayment panoramaPaymentOf(const Json &payment);

// What this register's sales summary holds of a sale, read from its payload when it was written,
// or of several sales of one cashier within a quarter hour, summed (with no lines or payments).
struct PanoramaSaleSummary
{
    qint64 total = 0;
    qint64 cost = 0;
    std::optional<QString> cashierName;
    int tickets = 1;
    std::vector<PanoramaLine> lines = {};
    std::vector<PanoramaPayment> payments = {};
};

// One sale as the dashboard sees it, from this register's database or from the server: the
// `sale.recorded` payload exactly as recorded. Missing values count as 0. A sale of this
// register's database carries its summary instead, with its lines and payments where they are
// shown (its payload is then null). Away from the days shown, one entry may stand for all the sales
// a cashier made within one quarter hour (`tickets`), timed at its start: the zone's offset, so a
// sale's local hour and day, only changes on a quarter hour.
struct PanoramaSale
{
    Timestamp occurredAt;
    Json payload;
    std::optional<PanoramaSaleSummary> summary = std::nullopt;

    // Each line and payment, from the payload when there is one, else from the summary.
    template <typename Visit> void forEachLine(Visit &&visit) const
    {
        if (payload.is_null() && summary) {
            for (const PanoramaLine &line : summary->lines) {
                visit(line);
            }
            return;
        }
        for (const Json *line : lines()) {
            visit(panoramaLineOf(*line));
        }
    }

    template <typename Visit> void forEachPayment(Visit &&visit) const
    {
        if (payload.is_null() && summary) {
            for (const PanoramaPayment &payment : summary->payments) {
                visit(payment);
            }
            return;
        }
        for (const Json *payment : payments()) {
            visit(panoramaPaymentOf(*payment));
        }
    }

    // The payload's entries of "lines" and "payments" that are maps; a missing list is empty.
    std::vector<const Json *> lines() const;
    std::vector<const Json *> payments() const;
    qint64 total() const;
    // Each line's cost is rounded to whole cents before summing.
    qint64 cost() const;
    std::optional<QString> cashierName() const;
    int tickets() const;
};

// Sales picked out of a list that outlives them, in the list's order.
using PanoramaSalesInRange = std::vector<const PanoramaSale *>;

enum class PanoramaPeriod {
    today,
    week,
    month,
};

int panoramaDays(PanoramaPeriod period);
QString panoramaShortLabel(PanoramaPeriod period);
QString panoramaChartTitle(PanoramaPeriod period);
QString panoramaKey(PanoramaPeriod period);

struct PanoramaCashier
{
    QString name;
    qint64 sales = 0;
    int tickets = 0;

    friend bool operator==(const PanoramaCashier &, const PanoramaCashier &) = default;
};

struct PanoramaReport
{
    std::vector<QString> labels;
    std::vector<std::optional<qint64>> actual; // absent for an hour of today not yet begun
    std::vector<qint64> expected;
    qint64 expectedSoFar = 0;
    qint64 total = 0;
    qint64 profit = 0;
    int tickets = 0;
    std::optional<double> previousMargin;
    std::vector<std::pair<QString, qint64>> foreign; // in units of that currency, first seen first
    std::vector<PanoramaCashier> cashiers;           // first seen first
    std::vector<std::vector<int>> heat;              // Monday first, one count per hour of `hours`
    std::vector<int> hours;
    std::optional<int> peakHour;

    friend bool operator==(const PanoramaReport &, const PanoramaReport &) = default;
};
