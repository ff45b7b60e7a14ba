/*
 * Turns a snapshot of the shift's ledger, balances and summaries into the texts and amounts the
 * cash screen shows, without changing that snapshot. Most results start from selected(), which
 * settles the currency, and then look up that code's balance, limit or ledger rows. Amounts stay
 * in whole cents until money() formats them. The currency list must start with the primary, since
 * that is the fallback selection and the unit for card sales and exchange rates. In blind mode the
 * balance, the drawer breakdown and the withdrawal advice are all withheld.
 */
#include "ui/cash/cash_screen_logic.h"

#include "domain/base/money.h"
#include "domain/cash/currency_catalog.h"

#include <algorithm>
#include <set>

namespace {

QString money(const QString &code, qint64 cents)
{
    return CurrencyCatalog::resolve(code).format(cents);
}

} // namespace

// Keeps the configured order, so the primary stays first. The check runs against the growing list,
// so repeats among the movements are dropped too: MXN, USD plus USD, EUR, EUR gives MXN, USD, EUR.
QStringList cashCurrencyList(const QStringList &configured, const QStringList &usedByMovements)
{
    QStringList list = configured;
    for (const QString &code : usedByMovements) {
        if (!list.contains(code)) {
            list << code;
        }
    }
    return list;
}

QString cashTileName(const QString &code)
{
    if (code == QStringLiteral("MXN")) {
        return QStringLiteral("Pesos");
    }
    if (code == QStringLiteral("USD")) {
        return QStringLiteral("Dólares");
    }
    return code;
}

std::optional<int> maximumPercent(qint64 balance, qint64 maximum)
{
    if (maximum <= 0) {
        return std::nullopt;
    }
    const double percent = static_cast<double>(balance) / static_cast<double>(maximum) * 100.0;
    // Clamping comes before the conversion so that a tiny maximum cannot push the value out of int
    // range. A balance of 4500 against 3000 gives 150, and a negative balance gives 0.
    return static_cast<int>(roundToInt64(std::clamp(percent, 0.0, 999.0)));
}

CashScreenLogic::CashScreenLogic(CashScreenSettings settings, CashScreenData data)
    : _settings(std::move(settings))
    , _data(std::move(data))
{
    // primary() takes the front of this list, so it must hold at least one code.
    Q_ASSERT_X(!_data.currencies.isEmpty(), "CashScreenLogic", "the primary currency is always listed");
}

QString CashScreenLogic::selected() const
{
    // select() takes any code unchecked; one that is not listed falls back to the primary here.
    return _selected && _data.currencies.contains(*_selected) ? *_selected : primary();
}

QString CashScreenLogic::tileValue(const QString &code) const
{
    if (_settings.blind) {
        return QStringLiteral("Corte a ciegas");
    }
    const auto found = _data.balances.find(code);
    return money(code, found == _data.balances.end() ? 0 : found->second);
}

// A limit of 0 or less counts as no limit, so callers can rely on a positive value.
std::optional<qint64> CashScreenLogic::maximumOf(const QString &code) const
{
    const auto found = _settings.limits.find(code);
    if (found == _settings.limits.end() || found->second <= 0) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<CashDetailLine> CashScreenLogic::detailLines() const
{
    std::vector<CashDetailLine> lines;
    const QString code = selected();
    if (!_settings.blind) {
        const auto summaryFound = _data.summaries.find(code);
        const CashDrawerSummary summary =
            summaryFound == _data.summaries.end() ? CashDrawerSummary{code} : summaryFound->second;
        // Credit payments are picked out of the ledger by cash method and by a concept text
        // starting with "Abono", so rewording either text there would drop this line from the
        // sheet.
        qint64 creditPayments = 0;
        for (const CashLedgerRow &row : _data.ledger) {
            if (row.currency == code && row.method == QStringLiteral("Efectivo")
                && row.conceptText.startsWith(QStringLiteral("Abono"))) {
                creditPayments += row.amount;
            }
        }
        lines.push_back({QStringLiteral("Fondo inicial"), money(code, summary.openingFloat)});
        const std::pair<const char *, qint64> optional[] = {{"Ventas en efectivo", summary.fromSales},
                                                            {"Abonos de clientes", creditPayments},
                                                            {"Entradas", summary.deposits},
                                                            {"Salidas", summary.withdrawals}};
        for (const auto &[label, amount] : optional) {
            if (amount != 0) {
                // The label already tells the direction, so the sign is dropped: -500 is shown as
                // 500 cents.
                lines.push_back({QString::fromUtf8(label), money(code, amount < 0 ? -amount : amount)});
            }
        }
        if (const auto maximum = maximumOf(code)) {
            const qint64 balance = _data.balances.count(code) > 0 ? _data.balances.at(code) : 0;
            // The dereference holds because maximumOf() only returns positive limits, for which
            // maximumPercent() always has a value.
            lines.push_back({QStringLiteral("Máximo en caja"),
                             QStringLiteral("%1 % de %2 %3")
                                 .arg(*maximumPercent(balance, *maximum))
                                 .arg(money(code, *maximum), code),
                             QStringLiteral("caja-tope")});
        }
    }
    lines.push_back({QStringLiteral("Tickets"), QString::number(ticketCount())});
    lines.push_back({QStringLiteral("Con tarjeta"), money(primary(), cardTotal())});
    // Starts at 1 to skip the primary, which is the currency the rates are expressed in.
    // Currencies without a rate get no line.
    for (int index = 1; index < _data.currencies.size(); ++index) {
        const QString &other = _data.currencies.at(index);
        if (_settings.rateOf) {
            if (const auto rate = _settings.rateOf(other)) {
                lines.push_back(
                    {QStringLiteral("Tipo de cambio"),
                     QStringLiteral("1 %1 = %2 %3").arg(other, money(primary(), *rate), primary())});
            }
        }
    }
    return lines;
}

// The selected currency's own limit goes first: 12000 in the drawer against 10000 suggests 2000.
// At or below that limit, or without one, the primary still falls back to the excess over the
// drawer's single limit.
qint64 CashScreenLogic::suggestedWithdrawal() const
{
    const QString code = selected();
    if (const auto maximum = maximumOf(code)) {
        const qint64 balance = _data.balances.count(code) > 0 ? _data.balances.at(code) : 0;
        if (balance > *maximum) {
            return balance - *maximum;
        }
    }
    // The drawer's own limit speaks of the primary cash only.
    return code == primary() ? _data.singleLimitExcess : 0;
}

std::optional<QString> CashScreenLogic::adviceText() const
{
    const qint64 amount = suggestedWithdrawal();
    // The advice would give away the drawer's content, so blind mode suppresses it even when cash
    // is over the limit.
    if (amount < 1 || _settings.blind || _adviceDismissed) {
        return std::nullopt;
    }
    const QString code = selected();
    QString text =
        QStringLiteral("Retira %1 %2 de %3. El efectivo rebasó tu tope")
            .arg(money(code, amount), code, _settings.registerLabel.value_or(QStringLiteral("esta caja")));
    if (const auto maximum = maximumOf(code)) {
        text += QStringLiteral(" de %1 %2").arg(money(code, *maximum), code);
    }
    return text + QLatin1Char('.');
}

std::vector<CashLedgerRow> CashScreenLogic::rows() const
{
    std::vector<CashLedgerRow> rows;
    const QString code = selected();
    std::copy_if(_data.ledger.begin(), _data.ledger.end(), std::back_inserter(rows),
                 [&](const CashLedgerRow &row) { return row.currency == code; });
    return rows;
}

int CashScreenLogic::ticketCount() const
{
    return ticketCountOf(_data.ledger);
}

// Runs over the whole ledger rather than rows(), so changing the selected currency does not alter
// the total.
qint64 CashScreenLogic::cardTotal() const
{
    qint64 total = 0;
    for (const CashLedgerRow &row : _data.ledger) {
        if (row.method == QStringLiteral("Tarjeta")) {
            total += row.amount;
        }
    }
    return total;
}
