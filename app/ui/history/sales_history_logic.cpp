/*
 * Holds the wording and the state of the sales history. The free functions turn a sale's methods,
 * status, refunds and times into Spanish text, and map ranges and kinds to stable keys and back.
 * SalesHistoryLogic keeps the text, range, kind and page limit; each setter changes one of them
 * and calls reload, which runs the search built by query, applies the kind filter and repairs the
 * selection.
 */
#include "ui/history/sales_history_logic.h"

#include "domain/base/clock.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"

#include <algorithm>
#include <iterator>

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
    // A method without a name in the table is shown by its key, so it still appears in lists.
    return methodKey;
}

QString historyMethodsOf(const SaleRecord &sale)
{
    QStringList names;
    for (const SalePaymentRecord &payment : sale.payments) {
        const QString name = historyMethodName(payment.method);
        // Compares the shown names, keeping first-use order: card, cash, card gives "Tarjeta,
        // Efectivo".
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
        // Leaves the switch for the return below, which also gives the function a result on every
        // path.
        break;
    }
    return {QStringLiteral("Cancelada"), LTone::red};
}

// The order of the tests decides which single tag wins: voided, then credit, then refunded. A
// credit sale with a refund therefore shows "Fiado", and a sale that meets none of them has no
// tag.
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
    // Hours 0 and 12 both read as 12, so 00:05 gives "12:05 a. m." and 13:07 gives "1:07 p. m.".
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return at.toString(QStringLiteral("dd/MM ")) + QString::number(twelve) + QLatin1Char(':')
           + QStringLiteral("%1").arg(at.time().minute(), 2, 10, QLatin1Char('0'))
           + (hour < 12 ? QStringLiteral(" a. m.") : QStringLiteral(" p. m."));
}

QStringList historyHappenedLines(const SaleRecord &sale, const CurrencyCatalog &currencies)
{
    QStringList lines;
    // Takes the line by value and returns it with the reason added; a missing or blank reason
    // leaves it without a trailing colon.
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
        // The split between account and cash is spelled out only when some of the refund went to
        // the account; otherwise the total stands alone.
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
        return QStringLiteral("No hay tickets en este periodo.");
    }
    return QStringLiteral("Ningún ticket coincide con «") + text + QStringLiteral("».");
}

namespace {

// A segment's value: its stable key and its label on the screen.
template <typename Value> struct HistorySegmentName
{
    Value value;
    const char *key;
    const char *label;
};

// Both directions of the key mapping read this table, and the first matching row wins, so keys
// must stay distinct. A new range needs its row here before it is named, because historyNameOf
// dereferences the match without checking for the end.
constexpr HistorySegmentName<HistoryRange> historyRangeNames[] = {
    {HistoryRange::shift, "shift", "Este turno"},
    {HistoryRange::today, "today", "Hoy"},
    {HistoryRange::week, "week", "7 días"},
    {HistoryRange::all, "all", "Todo"}};

constexpr HistorySegmentName<HistoryKind> historyKindNames[] = {
    {HistoryKind::cash, "cash", "Efectivo"},
    {HistoryKind::card, "card", "Tarjeta"},
    {HistoryKind::invoiced, "invoiced", "Con factura"},
    {HistoryKind::voided, "voided", "Canceladas"}};

// Every value has its row in the tables above.
template <typename Value, std::size_t count>
const HistorySegmentName<Value> &historyNameOf(const HistorySegmentName<Value> (&names)[count], Value value)
{
    return *std::find_if(std::begin(names), std::end(names),
                         [value](const HistorySegmentName<Value> &name) { return name.value == value; });
}

template <typename Value, std::size_t count>
std::optional<Value> historyValueOf(const HistorySegmentName<Value> (&names)[count], const QString &key)
{
    for (const HistorySegmentName<Value> &name : names) {
        if (key == QLatin1String(name.key)) {
            return name.value;
        }
    }
    return std::nullopt;
}

bool historyPaidWith(const SaleRecord &sale, QLatin1String method)
{
    return std::any_of(sale.payments.begin(), sale.payments.end(),
                       [method](const SalePaymentRecord &payment) { return payment.method == method; });
}

} // namespace

QString toKey(HistoryRange range)
{
    return QLatin1String(historyNameOf(historyRangeNames, range).key);
}

HistoryRange historyRangeFromKey(const QString &key)
{
    // An unknown key falls back to today, whereas an unknown kind key yields no kind at all.
    return historyValueOf(historyRangeNames, key).value_or(HistoryRange::today);
}

QString historyRangeLabel(HistoryRange range)
{
    return QString::fromUtf8(historyNameOf(historyRangeNames, range).label);
}

QString toKey(HistoryKind kind)
{
    return QLatin1String(historyNameOf(historyKindNames, kind).key);
}

std::optional<HistoryKind> historyKindFromKey(const QString &key)
{
    return historyValueOf(historyKindNames, key);
}

QString historyKindLabel(HistoryKind kind)
{
    return QString::fromUtf8(historyNameOf(historyKindNames, kind).label);
}

bool historyKindMatches(HistoryKind kind, const SaleRecord &sale, const QSet<QString> &invoiced)
{
    // Kinds overlap: a sale paid partly in cash and partly by card matches both. Only the invoiced
    // kind looks at the set of sale ids.
    switch (kind) {
    case HistoryKind::cash:
        return historyPaidWith(sale, QLatin1String("cash"));
    case HistoryKind::card:
        return historyPaidWith(sale, QLatin1String("card"));
    case HistoryKind::invoiced:
        return invoiced.contains(sale.id);
    case HistoryKind::voided:
        break;
    }
    return sale.voidedAt.has_value();
}

// The starting range reads the member _openShiftId, since the parameter has been moved from; that
// member must therefore be declared before _range. Nothing is searched here, so results need a
// first reload or setter call.
SalesHistoryLogic::SalesHistoryLogic(Search search, const Clock &clock, std::optional<QString> openShiftId,
                                     InvoicedSales invoiced)
    : _search(std::move(search))
    , _clock(clock)
    , _openShiftId(std::move(openShiftId))
    , _invoiced(std::move(invoiced))
    , _range(_openShiftId ? HistoryRange::shift : HistoryRange::today)
{
}

QList<HistoryRange> SalesHistoryLogic::ranges() const
{
    QList<HistoryRange> offered;
    if (_openShiftId) {
        offered << HistoryRange::shift;
    }
    offered << HistoryRange::today << HistoryRange::week << HistoryRange::all;
    return offered;
}

SaleHistoryQuery SalesHistoryLogic::query() const
{
    SaleHistoryQuery query;
    query.text = _text.trimmed();
    // Periods count from local midnight; a week is seven whole days of hours before it, so a
    // change of clocks moves its start by that hour rather than to another midnight.
    const QDateTime midnight(_clock.now().toDateTime().toLocalTime().date(), QTime(0, 0));
    switch (_range) {
    case HistoryRange::shift:
        query.shiftId = _openShiftId;
        break;
    case HistoryRange::today:
        query.since = Timestamp::fromDateTime(midnight);
        break;
    // On the 10th this starts at 00:00 on the 3rd, so today comes on top of the seven days.
    case HistoryRange::week:
        query.since = Timestamp::fromDateTime(midnight).plusDays(-7);
        break;
    // Leaves both the shift and the start time unset, so the period adds no bound.
    case HistoryRange::all:
        break;
    }
    // The limit also sets how far the search reads: up to 100 the scan limit stays at 2000, while
    // 150 raises it to 3000.
    query.limit = _limit;
    // A search reads past the page so that older matches are found; a longer list reads further.
    query.scanLimit = std::max(2000, _limit * 20);
    return query;
}

void SalesHistoryLogic::setText(const QString &text)
{
    _text = text;
    // Changing the text, range or kind goes back to one page, so an earlier showMore does not
    // carry over.
    _limit = salesHistoryPageSize;
    reload();
}

void SalesHistoryLogic::setRange(HistoryRange range)
{
    // Without an open shift the shift range becomes today, as in the constructor, so query never
    // selects a shift it has no id for.
    _range = range == HistoryRange::shift && !_openShiftId ? HistoryRange::today : range;
    _limit = salesHistoryPageSize;
    reload();
}

void SalesHistoryLogic::setKind(std::optional<HistoryKind> kind)
{
    _kind = kind;
    _limit = salesHistoryPageSize;
    reload();
}

void SalesHistoryLogic::showMore()
{
    // Raises the limit and reads the whole list again from the start, rather than appending the
    // next page.
    _limit += salesHistoryPageSize;
    reload();
}

void SalesHistoryLogic::reload()
{
    // The invoiced ids are fetched only when that filter is on. If no source was given the set is
    // empty and no sale matches.
    const QSet<QString> invoiced =
        _kind == HistoryKind::invoiced && _invoiced ? _invoiced() : QSet<QString>();
    std::vector<SaleRecord> read = _search(query());
    // Counted before the filter: with 50 sales read and 3 matching, this holds 50 while _results
    // holds 3.
    _readCount = static_cast<int>(read.size());
    // The filter runs over the page read, so a filtered page can hold fewer sales than exist.
    if (_kind) {
        std::erase_if(read,
                      [&](const SaleRecord &sale) { return !historyKindMatches(*_kind, sale, invoiced); });
    }
    _results = std::move(read);
    // Runs after _results is replaced, so the selection is checked against the new list. A sale
    // still listed stays selected; otherwise the first one is taken, or none when the list is
    // empty.
    if (selected() == nullptr) {
        _selectedId = _results.empty() ? std::nullopt : std::optional<QString>(_results.front().id);
    }
}

void SalesHistoryLogic::select(const QString &saleId)
{
    // The id is not checked here; one that is not listed makes selected return null until a reload
    // picks the first sale.
    _selectedId = saleId;
}

const SaleRecord *SalesHistoryLogic::selected() const
{
    if (!_selectedId) {
        return nullptr;
    }
    const auto found = std::find_if(_results.begin(), _results.end(),
                                    [this](const SaleRecord &sale) { return sale.id == *_selectedId; });
    // Points into _results, so the pointer must not be kept across a reload, which replaces that
    // vector.
    return found == _results.end() ? nullptr : &*found;
}
