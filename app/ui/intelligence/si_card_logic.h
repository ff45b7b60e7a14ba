#pragma once

#include "data/intelligence/si_suggestion.h"
#include "data/stock/stock_types.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// One fact behind a suggestion: its label and its value, as written on the card.
struct SiFact
{
    QString label;
    QString value;

    bool operator==(const SiFact &) const = default;
};

// What the register knows of a suggestion's product; none of it without a product.
struct SiProductView
{
    bool exists = false;
    qint64 price = 0;
    double stock = 0;
    qint64 cost = 0;
    // The catalogue's unit key: the facts read a product sold by weight in its unit.
    QString unit = QStringLiteral("unit");
    // Open lots in the store's order.
    std::vector<StockLot> lots;
    // False for a kit or while inventory is off: its stock and lots are no count of the shelf.
    bool stockKept = true;
};

// How a card reads and looks for the kind of finding it shows.
struct SiCardLook
{
    QString amountLabel;
    QString icon;
    QRgb colour = 0;
    QRgb tile = 0;
    // Closes the reasons: what the amount means.
    QString meaning;
};

// What an approval sends beside the suggestion: only what the user stepped, so an untouched
// proposal applies its own figures.
struct SiApprovalValues
{
    std::optional<qint64> price;
    std::optional<double> quantity;
};

using SiMoneyText = std::function<QString(qint64 cents)>;

SiCardLook siCardLook(InsightKind kind);

// The approve button's label; none for a kind that cannot be approved from a card.
std::optional<QString> siApproveLabel(const SiSuggestion &suggestion);

// The number the card's stepper shows: the user's edit, else the proposal's own; none for a
// suggestion without a number to edit.
std::optional<double> siValue(const SiSuggestion &suggestion, std::optional<double> edit);
// The number written for the stepper, or none for a kind without one.
std::optional<QString> siValueText(SiSuggestionKind kind, double value, const SiMoneyText &money,
                                   const QString &unitKey = QStringLiteral("unit"));
// One step up (+1) or down (-1), kept inside the kind's bounds; other kinds keep the number.
double siStepped(SiSuggestionKind kind, double value, int direction);

// A quantity in whole digits when it is whole, else with one decimal.
QString siQuantity(double value);
// The two weeks of sales in one sentence.
QString siSalesLine(const QList<double> &daily, const QString &unitKey = QStringLiteral("unit"));

std::vector<SiFact> siWhyFacts(const SiSuggestion &suggestion, const SiProductView &product,
                               const std::optional<QList<double>> &daily, const QDate &today,
                               const SiMoneyText &money);
// The facts the closed card shows: at most four, in a fixed order of labels.
std::vector<SiFact> siKeyFacts(const std::vector<SiFact> &facts);
// The key facts on one line.
QString siFactsLine(const std::vector<SiFact> &facts);

// What to send with an approval for the user's edit. A stepped markdown needs the product's price
// now: without a product (`currentPrice` none) the markdown cannot be priced and none is given.
std::optional<SiApprovalValues> siApprovalValues(const SiSuggestion &suggestion, std::optional<double> edit,
                                                 std::optional<qint64> currentPrice);
