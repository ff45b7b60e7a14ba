#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class CurrencyCatalog;

// Amounts a customer is likely to hand over for a total, most likely first, with their chances.
using LikelyTenders = std::function<std::vector<std::pair<qint64, double>>(qint64 total)>;

// One way to pay offered under the cash chips; each opens the payment panel on its method.
struct QuickCashMethod
{
    QString key;
    QString label;
    QString tooltip;
    QString method;

    bool operator==(const QuickCashMethod &) const = default;
};

// The decisions of the cash block of the cart footer: which amounts to offer, what the charge
// button says, which ways to pay it shows, and the chosen tender, which choosing never charges.
class QuickCashLogic final
{
public:
    // At most two amounts above the total, ascending: the best ranked when a ranking is given,
    // else the nearest.
    static std::vector<qint64> amountsFor(qint64 total, const std::optional<LikelyTenders> &ranking);
    // "$200", "$123.50": the amount without its currency code, which the chip adds in small type.
    static QString chipText(qint64 amount, const CurrencyCatalog &currencies);
    static QString chargeLabel(std::optional<qint64> tender, qint64 total, const CurrencyCatalog &currencies);
    // Without an accepted set every method is taken.
    static std::vector<QuickCashMethod> methods(const std::optional<QSet<QString>> &accepted,
                                                bool creditModule);

    std::optional<qint64> tender() const { return _tender; }
    // The chosen amount again clears the choice; any other becomes the tender.
    void choose(qint64 amount, qint64 total);
    // A cart whose total moved since the choice drops it.
    void followTotal(qint64 total);
    void clear() { _tender.reset(); }

private:
    std::optional<qint64> _tender;
    qint64 _totalWhenChosen = 0;
};
