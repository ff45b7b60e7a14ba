/*
 * Turns the current state of PaymentPanelLogic into what the payment panel shows: captions, tender
 * lines, credit notices, suggested amounts, the change and the main button. Nothing is cached and
 * the logic is only read, so callers ask again after its changed() signal. Most amounts come as
 * cents from the logic and are formatted here through money() or groupedAmount(). Suggestions and
 * change chips combine those amounts with the bill tables and callbacks in the payment options,
 * and leave their part out when a callback is not set.
 */
#include "ui/payment/payment_panel_texts.h"

#include "data/intelligence/cash_options.h"
#include "l10n/money_format.h"
#include "ui/payment/payment_panel_logic.h"

#include <algorithm>

namespace {

const QString mxn = QStringLiteral("MXN");

// A currency without its own table uses the peso one, and without that an empty list. The result
// is a reference, so the empty list is static, and `bills` must outlive the use of what is
// returned.
const std::vector<qint64> &billsOf(const BillTable &bills, const QString &code)
{
    const auto found = bills.find(code);
    if (found != bills.end()) {
        return found->second;
    }
    static const std::vector<qint64> none;
    const auto pesos = bills.find(mxn);
    return pesos == bills.end() ? none : pesos->second;
}

// Whole amounts drop the decimals: 50000 cents in MXN give "quick-MXN-500", and 1250 give
// "quick-MXN-12.50".
QString quickKey(const QString &code, qint64 cents)
{
    const QString amount = cents % 100 == 0 ? QString::number(cents / 100)
                                            : QString::number(static_cast<double>(cents) / 100.0, 'f', 2);
    return QStringLiteral("quick-%1-%2").arg(code, amount);
}

} // namespace

QString groupedAmount(qint64 cents)
{
    const qint64 magnitude = cents < 0 ? -cents : cents;
    QString units = QString::number(magnitude / 100);
    // Commas go in from the right, so the positions still to come are not shifted. For 123456789
    // cents the units 1234567 get commas at 4 and then 1, which gives "1,234,567.89".
    for (int at = static_cast<int>(units.size()) - 3; at > 0; at -= 3) {
        units.insert(at, QLatin1Char(','));
    }
    // The sign is taken from `cents`, because the units alone lose it: -5 has 0 units and must
    // read "-0.05".
    return (cents < 0 ? QStringLiteral("-") : QString()) + units + QLatin1Char('.')
           + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// The logic is a QObject and cannot be copied, so it is used in place and must outlive this
// object.
PaymentPanelTexts::PaymentPanelTexts(const PaymentPanelLogic &logic, const CurrencyCatalog &currencies)
    : _logic(logic)
    , _currencies(currencies)
{
}

QString PaymentPanelTexts::money(qint64 cents) const
{
    return formatMoneyCode(cents, _currencies);
}

QString PaymentPanelTexts::dueCaption() const
{
    if (!_logic.tenders().empty()) {
        return QStringLiteral("Falta por cobrar");
    }
    return QStringLiteral("Total · ") + _logic.inputs().cartCount;
}

QString PaymentPanelTexts::tenderLabel(const Payment &tender) const
{
    if (tender.method == QStringLiteral("cash") && tender.isForeign()) {
        for (const ForeignTender &foreign : _logic.inputs().options.foreignTenders) {
            if (foreign.code == tender.currency) {
                return foreign.plural + QLatin1Char(' ') + foreign.code;
            }
        }
        return tender.currency + QLatin1Char(' ') + tender.currency;
    }
    return checkoutMethodLabel(tender.method);
}

QString PaymentPanelTexts::tenderAmount(const Payment &tender) const
{
    // A foreign tender shows the money as received, not the converted amount that counts towards
    // the total.
    if (tender.isForeign() && tender.amountInCurrency) {
        return groupedAmount(*tender.amountInCurrency) + QLatin1Char(' ') + tender.currency;
    }
    return money(tender.amount);
}

std::optional<PanelNotice> PaymentPanelTexts::creditSummary() const
{
    const std::optional<CreditInfo> &credit = _logic.credit();
    if (!credit || _logic.method() != QStringLiteral("credit")) {
        return std::nullopt;
    }
    // A balance equal to the limit is not over it: that customer gets the normal summary with 0
    // left.
    if (credit->creditLimit < credit->balance) {
        return PanelNotice{QStringLiteral("%1 ya rebasó su límite: saldo %2 de %3")
                               .arg(credit->name, money(credit->balance), money(credit->creditLimit)),
                           true};
    }
    return PanelNotice{QStringLiteral("Saldo de %1: %2 · le quedan %3 de %4")
                           .arg(credit->name, money(credit->balance),
                                money(std::max<qint64>(credit->creditLimit - credit->balance, 0)),
                                money(credit->creditLimit)),
                       false};
}

std::optional<QString> PaymentPanelTexts::overLimitNotice() const
{
    const std::optional<CreditInfo> &credit = _logic.credit();
    if (!credit) {
        return std::nullopt;
    }
    // Adds up what this sale puts on credit: the credit tenders plus the amount being captured.
    // With a limit of 100000, a balance of 80000, a tender of 15000 and 10000 being captured, the
    // result is 105000 and the notice appears. It only informs, as canFinish() does not look at
    // the limit.
    qint64 onCredit = 0;
    for (const Payment &tender : _logic.tenders()) {
        if (tender.method == QStringLiteral("credit")) {
            onCredit += tender.amount;
        }
    }
    // Once the total is covered no further amount will be captured, so only the tenders count.
    if (_logic.method() == QStringLiteral("credit") && !_logic.coversTotal()) {
        onCredit += _logic.partialCents();
    }
    if (onCredit <= 0 || credit->creditLimit >= credit->balance + onCredit) {
        return std::nullopt;
    }
    return QStringLiteral("%1 rebasa su límite de crédito (%2 de %3). La venta continúa.")
        .arg(credit->name, money(credit->balance + onCredit), money(credit->creditLimit));
}

QString PaymentPanelTexts::currencyOptionLabel(int foreignIndex) const
{
    // `at` throws for an index outside the foreign tenders, so callers must pass one that the
    // current inputs hold.
    const ForeignTender &tender =
        _logic.inputs().options.foreignTenders.at(static_cast<size_t>(foreignIndex));
    return QStringLiteral("%1 · T.C. %2 %3")
        .arg(tender.code, formatMoney(tender.rate, _currencies), primaryCurrencyCode(_currencies));
}

std::vector<qint64> PaymentPanelTexts::likelyList(qint64 due) const
{
    std::vector<qint64> likely;
    if (_logic.foreign() || !_logic.inputs().options.likelyTenders) {
        return likely;
    }
    for (const LikelyTender &tender : _logic.inputs().options.likelyTenders(due)) {
        // The exact amount is left out because suggestedAmounts() gives it a button of its own.
        if (tender.amount != due) {
            likely.push_back(tender.amount);
        }
    }
    return likely;
}

std::optional<qint64> PaymentPanelTexts::mostLikelyTender() const
{
    const std::vector<qint64> likely = likelyList(_logic.remaining());
    return likely.empty() ? std::nullopt : std::optional(likely.front());
}

std::vector<SuggestedAmount> PaymentPanelTexts::suggestedAmounts() const
{
    const std::optional<ForeignTender> &foreign = _logic.foreign();
    const QString code = foreign ? foreign->code : mxn;
    const QString symbol = foreign ? foreign->symbol : QStringLiteral("$");
    const qint64 due = _logic.remainingInTender();
    std::vector<SuggestedAmount> shown;
    if (due < 1) {
        return shown;
    }
    std::vector<qint64> options = cashOptions(due, billsOf(_logic.inputs().options.bills, code), 8);
    if (!foreign) {
        // The exact amount goes first as its own button below, so it must not appear again among
        // the options.
        std::erase(options, due);
        const std::vector<qint64> likely = likelyList(due);
        // Likely amounts come first, in their own order. All others share the rank likely.size(),
        // and the stable sort keeps them as cashOptions() gave them. Options 20000, 50000 and
        // 100000 with 50000 likely become 50000, 20000, 100000.
        std::stable_sort(options.begin(), options.end(), [&](qint64 left, qint64 right) {
            const auto rank = [&](qint64 amount) {
                const auto at = std::find(likely.begin(), likely.end(), amount);
                return at == likely.end() ? likely.size() : static_cast<size_t>(at - likely.begin());
            };
            return rank(left) < rank(right);
        });
    }
    const qint64 typed = _logic.typedCents();
    if (!foreign) {
        shown.push_back({QStringLiteral("cobro-exacto"), symbol + groupedAmount(due), due, typed == due});
    }
    for (const qint64 option : options) {
        // The limit includes the exact button, so pesos show at most two further options and a
        // foreign currency three.
        if (shown.size() >= 3) {
            break;
        }
        shown.push_back({quickKey(code, option), symbol + groupedAmount(option), option, typed == option});
    }
    return shown;
}

std::optional<ChangeRow> PaymentPanelTexts::changeRow() const
{
    if (!_logic.isCash() || (_logic.amountText().isEmpty() && _logic.tenders().empty())) {
        return std::nullopt;
    }
    // Typed money counts before it is taken. With a total of 10000 and 4000 covered, typing 50
    // leaves 1000 missing, and typing 100 gives 4000 in change.
    const qint64 difference = _logic.typedPrimary() + _logic.covered() - _logic.inputs().total;
    if (difference < 0) {
        return ChangeRow{QStringLiteral("Faltan"), -difference, true};
    }
    return ChangeRow{QStringLiteral("Cambio"), difference, false};
}

QStringList PaymentPanelTexts::changeChips() const
{
    const std::optional<ChangeRow> row = changeRow();
    QStringList chips;
    if (!row || row->short_ || row->amount < 1) {
        return chips;
    }
    // Change is broken down with the peso bills even when the customer pays in a foreign currency,
    // because the row's amount is in pesos. A denomination of 100 cents or more is shown in pesos,
    // as in "2 × $200", and a smaller one in cents, as in "1 × 50¢".
    for (const auto &[denomination, count] :
         changeBreakdown(row->amount, billsOf(_logic.inputs().options.bills, mxn))) {
        chips << (denomination >= 100 ? QStringLiteral("%1 × $%2").arg(count).arg(denomination / 100)
                                      : QStringLiteral("%1 × %2¢").arg(count).arg(denomination));
    }
    return chips;
}

std::optional<QString> PaymentPanelTexts::drawerLine() const
{
    const PaymentOptions &options = _logic.inputs().options;
    if (!options.intelligence || !_logic.isCash()) {
        return std::nullopt;
    }
    QStringList parts;
    const std::optional<qint64> likely = mostLikelyTender();
    // The hint on what customers usually pay disappears once a readable amount is typed.
    if (!_logic.foreign() && likely && _logic.typedCents() == 0) {
        parts << QStringLiteral("Suelen pagar con $%1 MXN").arg(*likely / 100);
    }
    if (options.drawer) {
        qint64 received = 0;
        for (const Payment &tender : _logic.tenders()) {
            // Only peso cash adds to the drawer figure; foreign cash is left out.
            if (tender.method == QStringLiteral("cash") && tender.currency == mxn) {
                received += tender.amount;
            }
        }
        // With no peso cash taken yet, the line assumes that the whole total will come in.
        if (received < 1) {
            received = _logic.inputs().total;
        }
        const DrawerState drawer = options.drawer();
        const qint64 after = drawer.cash + received;
        QString text = QStringLiteral("El cajón queda en ") + money(after);
        // Landing exactly on the maximum is not past it. With 300000 in the drawer, 50000 received
        // and a maximum of 400000, the line says that 50000 are left before a withdrawal.
        if (drawer.maximum && after > *drawer.maximum) {
            text += QStringLiteral(": pasa el máximo de %1, toca hacer retiro").arg(money(*drawer.maximum));
        } else if (drawer.maximum) {
            text += QStringLiteral("; faltan %1 para el retiro").arg(money(*drawer.maximum - after));
        }
        parts << text;
    }
    return parts.isEmpty() ? std::nullopt : std::optional(parts.join(QStringLiteral(" · ")));
}

std::optional<QString> PaymentPanelTexts::missingLine() const
{
    const QStringList missing = _logic.missing();
    // On credit without a customer this line stays hidden, though canFinish() still refuses the
    // sale.
    if (missing.isEmpty() || _logic.isCash() || _logic.creditWithoutCustomer()) {
        return std::nullopt;
    }
    return QStringLiteral("Falta: ") + missing.join(QStringLiteral(", ")) + QLatin1Char('.');
}

bool PaymentPanelTexts::showsWithoutTicket() const
{
    // A partial amount only adds a tender and completes nothing, so there is no receipt to skip
    // yet.
    return !_logic.isPartial();
}

MainButton PaymentPanelTexts::mainButton() const
{
    if (_logic.isPartial()) {
        return {QStringLiteral("Agregar %1 y seguir").arg(money(_logic.partialCents())), std::nullopt};
    }
    const bool cash = _logic.isCash();
    const qint64 total = _logic.inputs().total;
    // Typed money counts only for cash; for the other methods the difference comes from the
    // tenders alone.
    const qint64 difference = _logic.covered() + (cash ? _logic.typedPrimary() : 0) - total;
    const QString hint = QStringLiteral("F12");
    if (_logic.coversTotal() || (cash && _logic.typedCents() > 0 && difference >= 0)) {
        // Change is named only from one cent up. Typing 150 for a total of 10000 offers to charge
        // and give back 5000, while typing 100 shows the total alone.
        return {difference < 1 ? QStringLiteral("Cobrar ") + money(total)
                               : QStringLiteral("Cobrar y dar ") + money(difference),
                hint};
    }
    return {QStringLiteral("Cobrar ") + money(cash ? _logic.remaining() : _logic.partialCents()), hint};
}
