#pragma once

#include "domain/cash/currency.h"
#include "domain/cash/drawer_count.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// The opening float of one additional currency, with the day's rate in hundredths of the primary
// currency per unit.
struct OpeningForeignCash
{
    Currency currency;
    qint64 amount = 0;
    qint64 rate = 0;
};

struct ShiftOpening
{
    qint64 primaryFloat = 0;
    std::vector<OpeningForeignCash> foreign;
};

// A typed amount in cents, read by the register's one rule for typed numbers; none when it does
// not read.
std::optional<qint64> readTypedCents(const QString &text);

// The decisions of the shift opening: reading the floats and rates, the messages, the known drawer
// and its count.
class OpenShiftLogic final
{
public:
    OpenShiftLogic(Currency primary, std::vector<Currency> additional,
                   std::optional<std::map<QString, qint64>> knownBalance);

    const Currency &primary() const { return _primary; }
    const std::vector<Currency> &additional() const { return _additional; }
    bool knowsDrawer() const { return _known.has_value(); }
    qint64 knownAmount(const QString &code) const;
    // The drawer's currencies: the primary first, then the additional ones.
    std::vector<Currency> drawerCurrencies() const;
    QString primaryLabel() const;

    QString primaryText;
    std::vector<QString> floatTexts; // per additional currency
    std::vector<QString> rateTexts;  // per additional currency
    std::set<int> leftOut;
    bool counting = false;

    DrawerCount &countOf(int drawerIndex) { return _counts.at(static_cast<std::size_t>(drawerIndex)); }

    std::optional<QString> primaryError() const { return _primaryError; }
    std::optional<QString> floatError(int index) const;
    std::optional<QString> rateError(int index) const;

    // A quick amount in whole units of the primary currency.
    void chooseQuickAmount(qint64 units);
    bool isQuickAmountSelected(qint64 units) const;

    // The opening when every amount reads; otherwise none, with the messages set.
    std::optional<ShiftOpening> submit();
    std::optional<ShiftOpening> confirmKnown();
    std::optional<ShiftOpening> openWithCount();

private:
    void writeFloats(const std::function<qint64(int)> &amountOfDrawer);

    Currency _primary;
    std::vector<Currency> _additional;
    std::optional<std::map<QString, qint64>> _known;
    std::vector<DrawerCount> _counts;
    std::optional<QString> _primaryError;
    std::map<int, QString> _errors;
    std::set<int> _rateErrors;
};

// The rates of the exchange-rates step: code to hundredths, or the message naming the first
// currency whose rate is empty, unreadable or not above 0.
struct RatesReading
{
    std::vector<std::pair<QString, qint64>> rates;
    std::optional<QString> error;
};
RatesReading readExchangeRates(const std::vector<Currency> &currencies, const std::vector<QString> &texts);
