#include "ui/history/sales_history_logic.h"

#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"

#include <algorithm>

QString historyMethodName(const QString &methodKey)
{
    static const std::pair<const char *, const char *> names[] = {
        {"cash", "Efectivo"},  {"card", "Tarjeta"},  {"transfer", "Transferencia"},
        {"credit", "Crédito"}, {"voucher", "Vales"}, {"check", "Cheque"}};
    for (const auto &[key, name] : names) {
        if (methodKey == QLatin1String(key)) {
            return QString::fromUtf8(name);
        }
    }
    return methodKey;
}

QString historyMethodsOf(const SaleRecord &sale)
{
    QStringList names;
    for (const SalePaymentRecord &payment : sale.payments) {
        const QString name = historyMethodName(payment.method);
        if (!names.contains(name)) {
            names << name;
        }
    }
    return names.join(QStringLiteral(", "));
}

HistoryMark historyStatusOf(const SaleRecord &sale)
{
    switch (sale.status()) {
    case SaleStatus::completed:
        return {QStringLiteral("Cobrada"), LTone::green};
    case SaleStatus::partiallyRefunded:
        return {QStringLiteral("Devolución parcial"), LTone::amber};
    case SaleStatus::refunded:
        return {QStringLiteral("Devuelta"), LTone::amber};
    case SaleStatus::voided:
        break;
    }
    return {QStringLiteral("Cancelada"), LTone::red};
}

std::optional<HistoryMark> historyTagOf(const SaleRecord &sale)
{
    if (sale.voidedAt) {
        return HistoryMark{QStringLiteral("Cancelada"), LTone::red};
    }
    if (sale.creditPortion >= 1) {
        return HistoryMark{QStringLiteral("Fiado"), LTone::blue};
    }
    if (sale.hasRefunds()) {
        return HistoryMark{QStringLiteral("Devolución"), LTone::amber};
    }
    return std::nullopt;
}

QString historyEventTime(const QDateTime &at)
{
    const int hour = at.time().hour();
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return at.toString(QStringLiteral("dd/MM ")) + QString::number(twelve) + QLatin1Char(':')
           + QStringLiteral("%1").arg(at.time().minute(), 2, 10, QLatin1Char('0'))
           + (hour < 12 ? QStringLiteral(" a. m.") : QStringLiteral(" p. m."));
}

QStringList historyHappenedLines(const SaleRecord &sale, const CurrencyCatalog &currencies)
{
    QStringList lines;
    const auto withReason = [](QString line, const std::optional<QString> &reason) {
        if (reason && !reason->trimmed().isEmpty()) {
            line += QStringLiteral(": ") + reason->trimmed();
        }
        return line;
    };
    if (sale.voidedAt) {
        lines << withReason(QStringLiteral("Cancelada el ") + historyEventTime(*sale.voidedAt),
                            sale.voidReason);
    }
    for (const RefundRecord &refund : sale.refunds) {
        QString line = QStringLiteral("Devolución de ") + formatMoneyCode(refund.total(), currencies)
                       + QStringLiteral(" el ") + historyEventTime(refund.at);
        if (refund.creditAmount >= 1) {
            line += QStringLiteral(" (") + formatMoneyCode(refund.creditAmount, currencies)
                    + QStringLiteral(" a la cuenta, ") + formatMoneyCode(refund.cashAmount, currencies)
                    + QStringLiteral(" en efectivo)");
        }
        if (refund.cashierName) {
            line += QStringLiteral(", autorizó ") + *refund.cashierName;
        }
        lines << withReason(line, refund.reason);
    }
    return lines;
}

QString historyEmptyText(const QString &search)
{
    const QString text = search.trimmed();
    if (text.isEmpty()) {
        return QStringLiteral("Todavía no hay tickets en esta caja.");
    }
    return QStringLiteral("Ningún ticket coincide con «") + text + QStringLiteral("».");
}

SalesHistoryLogic::SalesHistoryLogic(Search search)
    : _search(std::move(search))
{
}

SaleHistoryQuery SalesHistoryLogic::query() const
{
    SaleHistoryQuery query;
    query.text = _text.trimmed();
    query.limit = _limit;
    // A search reads past the page so that older matches are found; a longer list reads further.
    query.scanLimit = std::max(2000, _limit * 20);
    return query;
}

void SalesHistoryLogic::setText(const QString &text)
{
    _text = text;
    _limit = salesHistoryPageSize;
    reload();
}

void SalesHistoryLogic::showMore()
{
    _limit += salesHistoryPageSize;
    reload();
}

void SalesHistoryLogic::reload()
{
    _results = _search(query());
    if (selected() == nullptr) {
        _selectedId = _results.empty() ? std::nullopt : std::optional<QString>(_results.front().id);
    }
}

void SalesHistoryLogic::select(const QString &saleId)
{
    _selectedId = saleId;
}

const SaleRecord *SalesHistoryLogic::selected() const
{
    if (!_selectedId) {
        return nullptr;
    }
    const auto found = std::find_if(_results.begin(), _results.end(),
                                    [this](const SaleRecord &sale) { return sale.id == *_selectedId; });
    return found == _results.end() ? nullptr : &*found;
}
