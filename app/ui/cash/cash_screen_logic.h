#pragma once

#include "domain/cash/cash_drawer_summary.h"
#include "ui/cash/cash_ledger.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// What the cash screen shows, read again from the stores on every rebuild.
struct CashScreenData
{
    std::vector<CashLedgerRow> ledger;
    QStringList currencies; // the configured ones, then any other the shift's movements used
    std::map<QString, CashDrawerSummary> summaries;
    std::map<QString, qint64> balances;
    qint64 singleLimitExcess = 0; // of the drawer's own cash limit, primary cents
};

// One label and value line of the details sheet; `key` names the lines a test or a tap needs.
struct CashDetailLine
{
    QString label;
    QString value;
    QString key{};
};

// The screen's fixed inputs, set when the module is built.
struct CashScreenSettings
{
    bool blind = false;
    std::map<QString, qint64> limits; // maximum in the drawer per currency code
    std::function<std::optional<qint64>(const QString &)> rateOf;
    std::optional<QString> registerLabel;
};

// The configured currencies followed by the ones only the movements used.
QStringList cashCurrencyList(const QStringList &configured, const QStringList &usedByMovements);
// "Pesos", "Dólares", or the code.
QString cashTileName(const QString &code);
// The drawer against its maximum as a whole percentage, 0..999; none for a maximum of 0 or less,
// which no balance can be measured against.
std::optional<int> maximumPercent(qint64 balance, qint64 maximum);

// The summary of the cash screen for the selected currency.
class CashScreenLogic final
{
public:
    CashScreenLogic(CashScreenSettings settings, CashScreenData data);

    const CashScreenData &data() const { return _data; }
    const QString &primary() const { return _data.currencies.front(); }
    QString selected() const;
    void select(const QString &code) { _selected = code; }
    void dismissAdvice() { _adviceDismissed = true; }

    QString tileValue(const QString &code) const;
    std::vector<CashDetailLine> detailLines() const;
    // The cash to take out, 0 when nothing needs to go.
    qint64 suggestedWithdrawal() const;
    std::optional<QString> adviceText() const;
    // The rows of the selected currency, in ledger order.
    std::vector<CashLedgerRow> rows() const;
    int ticketCount() const;
    qint64 cardTotal() const;

private:
    std::optional<qint64> maximumOf(const QString &code) const;

    CashScreenSettings _settings;
    CashScreenData _data;
    std::optional<QString> _selected;
    bool _adviceDismissed = false;
};
