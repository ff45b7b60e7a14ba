#pragma once

#include "data/history/sale_history_types.h"
#include "data/history/sale_record.h"
#include "ui/design/tokens/l_tokens.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class Clock;
class CurrencyCatalog;

// How many sales one page of the history reads; "Ver más" reads one page more.
inline constexpr int salesHistoryPageSize = 100;

struct HistoryMark
{
    QString text;
    LTone tone = LTone::green;
};

// "Efectivo", "Tarjeta"… of a payment method key; an unknown key is shown as it is.
QString historyMethodName(const QString &methodKey);
// The distinct method names of the sale's payments in the order they first appear, joined by ", ".
QString historyMethodsOf(const SaleRecord &sale);
// The badge of the sale's status: "Cobrada", "Devolución parcial", "Devuelta" or "Cancelada".
HistoryMark historyStatusOf(const SaleRecord &sale);
// The list's tag: "Cancelada" when voided, else "Fiado" for a credit sale, else "Devolución" when
// something was given back; none for a plain sale.
std::optional<HistoryMark> historyTagOf(const SaleRecord &sale);
// "07/03 2:05 p. m.": the time of a void or refund in the account of what happened.
QString historyEventTime(const QDateTime &at);
// One line per void and refund of the sale, in the order they happened.
QStringList historyHappenedLines(const SaleRecord &sale, const CurrencyCatalog &currencies);
QString historyEmptyText(const QString &search);

// Which sales the list reads, by when they were made. The key is the segment's value.
enum class HistoryRange { shift, today, week, all };
QString toKey(HistoryRange range);
HistoryRange historyRangeFromKey(const QString &key);
// "Este turno", "Hoy", "7 días", "Todo".
QString historyRangeLabel(HistoryRange range);

// Which of the read sales the list keeps, by how they were paid or what became of them.
enum class HistoryKind { cash, card, invoiced, voided };
QString toKey(HistoryKind kind);
// "todos" and any unknown key are no filter.
std::optional<HistoryKind> historyKindFromKey(const QString &key);
QString historyKindLabel(HistoryKind kind);
bool historyKindMatches(HistoryKind kind, const SaleRecord &sale, const QSet<QString> &invoiced);

// The notice an action on a sale leaves under its detail.
struct HistoryNotice
{
    bool bad = false;
    QString message;
};

// What the list shows: the search, how many sales are read, the sales found and the one selected.
class SalesHistoryLogic final
{
public:
    using Search = std::function<std::vector<SaleRecord>(const SaleHistoryQuery &)>;
    // The sale event ids that have an invoice request; asked only while that filter is on.
    using InvoicedSales = std::function<QSet<QString>()>;

    // Without an open shift the list starts on today's sales, else on the shift's.
    SalesHistoryLogic(Search search, const Clock &clock, std::optional<QString> openShiftId = std::nullopt,
                      InvoicedSales invoiced = {});

    void setText(const QString &text);
    void setRange(HistoryRange range);
    void setKind(std::optional<HistoryKind> kind);
    // Reads one page more of older sales.
    void showMore();
    // Reads the sales again with the same search; the selected sale stays selected while it is
    // still listed, else the first one is.
    void reload();
    void select(const QString &saleId);

    const std::vector<SaleRecord> &results() const { return _results; }
    const SaleRecord *selected() const;
    const QString &text() const { return _text; }
    HistoryRange range() const { return _range; }
    std::optional<HistoryKind> kind() const { return _kind; }
    // The periods offered: the shift's only while one is open.
    QList<HistoryRange> ranges() const;
    // The page read was full: older sales may be left to read.
    bool hasMore() const { return _readCount >= _limit; }
    SaleHistoryQuery query() const;

private:
    Search _search;
    const Clock &_clock;
    std::optional<QString> _openShiftId;
    InvoicedSales _invoiced;
    QString _text;
    HistoryRange _range;
    std::optional<HistoryKind> _kind;
    int _limit = salesHistoryPageSize;
    std::vector<SaleRecord> _results;
    int _readCount = 0;
    std::optional<QString> _selectedId;
};
