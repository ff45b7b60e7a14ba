#include "data/panorama/panorama_sales.h"

#include "data/database/summary_catch_up.h"
#include "data/panorama/panorama_quarter_sums.h"
#include "data/panorama/panorama_values.h"
#include "data/sql_values.h"
#include "domain/base/errors.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

// A few cashiers sign every sale and a product's id and name recur on every line that sells it:
// each text is made once and shared. Products keep their numbers across the reads of one kept
// list, so that no two products read at different times share one.
class PanoramaSharedTexts final
{
public:
    std::optional<QString> of(const SQLite::Column &column)
    {
        if (column.isNull()) {
            return std::nullopt;
        }
        return of(std::string_view(column.getText(), static_cast<size_t>(column.getBytes())));
    }

    QString of(std::string_view utf8) { return entryOf(utf8).text; }

    // The text with its number, which no other text read here shares.
    std::pair<QString, int> numbered(std::string_view utf8)
    {
        const Entry &entry = entryOf(utf8);
        return {entry.text, entry.number};
    }

private:
    struct Entry
    {
        QString text;
        int number = 0;
    };

    const Entry &entryOf(std::string_view utf8)
    {
        auto found = _texts.find(utf8);
        if (found == _texts.end()) {
            found = _texts
                        .emplace(std::string(utf8),
                                 Entry{QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())),
                                       static_cast<int>(_texts.size())})
                        .first;
        }
        return found->second;
    }

    std::unordered_map<std::string, Entry, PanoramaTextHash, std::equal_to<>> _texts;
};

namespace {

constexpr qint64 windowDays = 100;

enum class SaleDetails {
    payloads,
    summaries,
};

using VoidedSales = std::unordered_set<std::string, PanoramaTextHash, std::equal_to<>>;

// The sales a void names. Voids reach `si_history` from every register of the branch, `events`
// only from this one.
constexpr char voidedSalesSql[] =
    "SELECT sale FROM (SELECT CASE WHEN json_valid(payload) THEN CASE json_type(payload, '$.saleEventId') "
    "WHEN 'text' THEN json_extract(payload, '$.saleEventId') END END AS sale FROM events WHERE type = "
    "'sale.voided' UNION ALL SELECT CASE WHEN json_valid(payload) THEN CASE json_type(payload, "
    "'$.saleEventId') WHEN 'text' THEN json_extract(payload, '$.saleEventId') END END FROM si_history WHERE "
    "type = 'sale.voided') WHERE sale IS NOT NULL";

VoidedSales voidedPanoramaSales(SQLite::Database &connection)
{
    catchUpSummaries(connection);
    VoidedSales voided;
    SQLite::Statement rows(connection, voidedSalesSql);
    while (rows.executeStep()) {
        voided.insert(rows.getColumn(0).getString());
    }
    return voided;
}

// Rows read in the summary's order count each sale once and no voided one: a sale of this
// register is in both tables with the same time, so its two rows come one after the other, its
// own event's first.
class OncePerSale final
{
public:
    explicit OncePerSale(const VoidedSales &voided)
        : _voided(voided)
    {
    }

    bool counts(std::string_view id)
    {
        if (id == _previous || (!_voided.empty() && _voided.contains(id))) {
            return false;
        }
        _previous.assign(id);
        return true;
    }

    // The id of the sale counted last.
    const std::string &sale() const { return _previous; }

private:
    const VoidedSales &_voided;
    std::string _previous;
};

// The recorded times are compared without their zone letter, as text, so a window start is
// matched the same way whether it is checked by the query or against a kept read.
std::string sortableTime(std::string time)
{
    while (!time.empty() && time.back() == 'Z') {
        time.pop_back();
    }
    return time;
}

// "2026-03-30T10:07:00.000Z" or "2026-03-30T10:07:00.000123Z", the forms the register writes: their
// first 14 characters and their minutes tell their quarter hour without reading the time.
bool isWrittenForm(std::string_view time)
{
    constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd.ddddddZ";
    constexpr std::size_t millisecondsLength = shape.size() - 3;
    if (time.size() != shape.size() && time.size() != millisecondsLength) {
        return false;
    }
    for (size_t i = 0; i + 1 < time.size(); ++i) {
        const bool digit = time[i] >= '0' && time[i] <= '9';
        if (shape[i] == 'd' ? !digit : time[i] != shape[i]) {
            return false;
        }
    }
    return time.back() == 'Z' && time[14] <= '5' && time[17] <= '5';
}

// A quarter hour's key: a written time's first 14 characters and the quarter's digit.
std::string quarterOf(std::string_view time)
{
    std::string key(time.substr(0, 14));
    key.push_back(static_cast<char>('0' + ((time[14] - '0') * 10 + (time[15] - '0')) / 15));
    return key;
}

// Where a quarter hour's times begin, as they sort: "2026-03-30T10:15".
std::string quarterBeginning(const std::string &key, int add = 0)
{
    const int minutes = (key.back() - '0') * 15 + add;
    return key.substr(0, 14) + static_cast<char>('0' + minutes / 10) + static_cast<char>('0' + minutes % 10);
}

// None for a day or hour that is not a real one.
std::optional<Timestamp> quarterStartOf(const std::string &key)
{
    return Timestamp::tryParseIso(QString::fromLatin1(quarterBeginning(key)) + QStringLiteral(":00.000Z"));
}

// One cashier's sales within the quarter hour being read.
struct CashierSum
{
    std::optional<std::string> cashier;
    qint64 total = 0;
    qint64 cost = 0;
    int tickets = 0;
    std::string first;
    std::string last;
};

// The sales of one quarter hour, per cashier, timed at the quarter's start. The summary is read
// in time order, so a quarter hour's sales are adjacent and each sum closes when the next begins;
// no sort is needed, where SQL's GROUP BY would sort every row.
class QuarterHour final
{
public:
    bool holds(std::string_view time) const { return _key == quarterOf(time); }

    void begin(std::string_view time)
    {
        _key = quarterOf(time);
        _at = quarterStartOf(_key);
        _sums.clear();
    }

    void add(const char *cashier, qint64 total, qint64 cost, std::string_view sortTime)
    {
        auto sum = std::find_if(_sums.begin(), _sums.end(), [cashier](const CashierSum &entry) {
            return cashier == nullptr ? !entry.cashier : entry.cashier && *entry.cashier == cashier;
        });
        if (sum == _sums.end()) {
            _sums.push_back({cashier == nullptr ? std::nullopt : std::optional<std::string>(cashier), 0, 0, 0,
                             std::string(sortTime), std::string(sortTime)});
            sum = _sums.end() - 1;
        }
        sum->total += total;
        sum->cost += cost;
        sum->tickets += 1;
        sum->last = sortTime;
    }

    // A quarter whose day or hour is not a real one holds sales that each would be left out.
    void close(PanoramaSharedTexts &cashiers, std::vector<PanoramaSale> &sales,
               std::vector<PanoramaKeptSales::Span> &spans)
    {
        if (_at) {
            for (CashierSum &sum : _sums) {
                sales.push_back({*_at, Json(),
                                 PanoramaSaleSummary{sum.total, sum.cost,
                                                     sum.cashier ? std::optional(cashiers.of(*sum.cashier))
                                                                 : std::nullopt,
                                                     sum.tickets}});
                spans.push_back({std::move(sum.first), std::move(sum.last)});
            }
        }
        _sums.clear();
        _key.clear();
    }

private:
    std::string _key;
    std::optional<Timestamp> _at;
    std::vector<CashierSum> _sums;
};

enum class OtherTimeForms {
    read,
    passedOver,
};

// The sales from `from` up to `to` summed per cashier and quarter hour, with the same rules as
// the sales read one by one; a time in another form than the register's stays a sale of its own
// (or is left to its own read).
void readQuarterHours(SQLite::Database &connection, const std::string &from, const std::string &to,
                      const VoidedSales &voided, PanoramaSharedTexts &cashiers,
                      std::vector<PanoramaSale> &sales, std::vector<PanoramaKeptSales::Span> &spans,
                      OtherTimeForms otherForms = OtherTimeForms::read)
{
    SQLite::Statement rows(connection,
                           "SELECT id, occurred_at, total, cost, cashier_name, sort_time FROM sale_summaries "
                           "WHERE sort_time >= ? AND sort_time < ? ORDER BY sort_time, id, source");
    rows.bind(1, from);
    rows.bind(2, to);
    QuarterHour quarter;
    OncePerSale once(voided);
    // A hundred days of rows: each column is asked for once per row.
    while (rows.executeStep()) {
        const SQLite::Column idColumn = rows.getColumn(0);
        if (!once.counts(std::string_view(idColumn.getText(), static_cast<size_t>(idColumn.getBytes())))) {
            continue;
        }
        const SQLite::Column timeColumn = rows.getColumn(1);
        const std::string_view time(timeColumn.getText(), static_cast<size_t>(timeColumn.getBytes()));
        const qint64 total = rows.getColumn(2).getInt64();
        const qint64 cost = rows.getColumn(3).getInt64();
        const SQLite::Column cashierColumn = rows.getColumn(4);
        const char *cashier = cashierColumn.isNull() ? nullptr : cashierColumn.getText();
        if (!isWrittenForm(time)) {
            if (otherForms == OtherTimeForms::passedOver) {
                continue;
            }
            if (const std::optional<Timestamp> at = Timestamp::tryParseIso(QString::fromUtf8(time))) {
                sales.push_back(
                    {*at, Json(),
                     PanoramaSaleSummary{total, cost,
                                         cashier == nullptr ? std::nullopt
                                                            : std::optional(cashiers.of(cashier))}});
                const std::string sortTime = rows.getColumn(5).getString();
                spans.push_back({sortTime, sortTime});
            }
            continue;
        }
        if (!quarter.holds(time)) {
            quarter.close(cashiers, sales, spans);
            quarter.begin(time);
        }
        // The written form sorts as itself without its zone letter.
        quarter.add(cashier, total, cost, time.substr(0, time.size() - 1));
    }
    quarter.close(cashiers, sales, spans);
}

// Recorded times as they sort, from `from` up to `to`.
struct TimeRange
{
    std::string from;
    std::string to;
};

// Sorts after every recorded time the register or the server writes, all of which begin with a digit.
constexpr char afterEveryTime[] = "~";

// A sale's place in every summary table: its recorded time as it sorts, its id and its table.
struct SaleKey
{
    std::string_view time;
    std::string_view id;
    std::string_view source;
};

std::string_view rowText(const SQLite::Statement &row, int column)
{
    const SQLite::Column value = row.getColumn(column);
    return {value.getText(), static_cast<size_t>(value.getBytes())};
}

// A sale read on its own amid the quarter sums, and where it sorts.
struct SaleOnItsOwn
{
    PanoramaSale sale;
    PanoramaKeptSales::Span span;
};

// The sales from `from` on whose time is in another form than the register's: few, and found
// through an index of their own.
std::vector<SaleOnItsOwn> salesInOtherTimeForms(SQLite::Database &connection, const std::string &from,
                                                const std::string &to, const VoidedSales &voided,
                                                PanoramaSharedTexts &cashiers)
{
    SQLite::Statement rows(connection, std::string("SELECT id, occurred_at, total, cost, cashier_name, "
                                                   "sort_time FROM sale_summaries WHERE sort_time >= ? AND "
                                                   "sort_time < ? AND NOT ")
                                           + panoramaWrittenTime("occurred_at")
                                           + " ORDER BY sort_time, id, source");
    rows.bind(1, from);
    rows.bind(2, to);
    std::vector<SaleOnItsOwn> found;
    OncePerSale once(voided);
    while (rows.executeStep()) {
        if (!once.counts(rowText(rows, 0))) {
            continue;
        }
        if (const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(rows.getColumn(1)))) {
            const std::string sortTime = rows.getColumn(5).getString();
            found.push_back({{*at, Json(),
                              PanoramaSaleSummary{rows.getColumn(2).getInt64(), rows.getColumn(3).getInt64(),
                                                  cashiers.of(rows.getColumn(4))}},
                             {sortTime, sortTime}});
        }
    }
    return found;
}

// The quarter hours with a voided sale between `from` and `to`: their sums still count it.
std::unordered_set<std::string> quartersWithAVoid(SQLite::Database &connection, const std::string &from,
                                                  const std::string &to, const VoidedSales &voided)
{
    std::unordered_set<std::string> quarters;
    SQLite::Statement rows(connection, "SELECT occurred_at, sort_time FROM sale_summaries WHERE id = ?");
    for (const std::string &id : voided) {
        rows.reset();
        rows.bind(1, id);
        while (rows.executeStep()) {
            const std::string time = rows.getColumn(0).getString();
            const std::string sortTime = rows.getColumn(1).getString();
            if (isWrittenForm(time) && from <= sortTime && sortTime < to) {
                quarters.insert(quarterOf(time));
            }
        }
    }
    return quarters;
}

// One cashier's sum of a quarter hour as the trigger-kept table holds it.
struct KeptSum
{
    std::optional<std::string> cashier;
    qint64 total = 0;
    qint64 cost = 0;
    int tickets = 0;
    std::string firstKey; // the first sale's time and id, a space between
    std::string last;
};

// The whole quarter hours from `from` up to `to` (both on a quarter's start) out of their kept
// sums: what a pass over every sale of those days would sum, in the same order. A quarter with a
// voided sale is read sale by sale; the sales with a time in another form come on their own.
void readWholeQuarters(SQLite::Database &connection, const std::string &from, const std::string &to,
                       const VoidedSales &voided, PanoramaSharedTexts &cashiers,
                       std::vector<PanoramaSale> &sales, std::vector<PanoramaKeptSales::Span> &spans)
{
    const std::unordered_set<std::string> withAVoid = quartersWithAVoid(connection, from, to, voided);
    std::vector<SaleOnItsOwn> onTheirOwn = salesInOtherTimeForms(connection, from, to, voided, cashiers);
    auto nextOnItsOwn = onTheirOwn.begin();
    const auto addOnesBefore = [&](const std::string &time) {
        for (; nextOnItsOwn != onTheirOwn.end() && nextOnItsOwn->span.first < time; ++nextOnItsOwn) {
            sales.push_back(std::move(nextOnItsOwn->sale));
            spans.push_back(std::move(nextOnItsOwn->span));
        }
    };
    std::string key;
    std::vector<KeptSum> sums;
    const auto close = [&] {
        if (key.empty()) {
            return;
        }
        addOnesBefore(quarterBeginning(key));
        if (withAVoid.contains(key)) {
            readQuarterHours(connection, quarterBeginning(key), quarterBeginning(key, 15), voided, cashiers,
                             sales, spans, OtherTimeForms::passedOver);
        } else if (const std::optional<Timestamp> at = quarterStartOf(key)) {
            // In the order of each cashier's first sale, as a pass over the sales meets them.
            std::sort(sums.begin(), sums.end(),
                      [](const KeptSum &a, const KeptSum &b) { return a.firstKey < b.firstKey; });
            for (KeptSum &sum : sums) {
                sales.push_back({*at, Json(),
                                 PanoramaSaleSummary{sum.total, sum.cost,
                                                     sum.cashier ? std::optional(cashiers.of(*sum.cashier))
                                                                 : std::nullopt,
                                                     sum.tickets}});
                spans.push_back({sum.firstKey.substr(0, sum.firstKey.find(' ')), std::move(sum.last)});
            }
        }
        sums.clear();
    };
    SQLite::Statement rows(connection,
                           "SELECT quarter, named, cashier, total, cost, tickets, first_key, last "
                           "FROM panorama_quarter_sums WHERE quarter >= ? AND quarter < ? ORDER "
                           "BY quarter, named, cashier");
    rows.bind(1, quarterOf(from));
    rows.bind(2, quarterOf(to));
    while (rows.executeStep()) {
        const std::string_view quarter = rowText(rows, 0);
        if (quarter != key) {
            close();
            key.assign(quarter);
        }
        sums.push_back(
            {rows.getColumn(1).getInt() != 0 ? std::optional(rows.getColumn(2).getString()) : std::nullopt,
             rows.getColumn(3).getInt64(), rows.getColumn(4).getInt64(), rows.getColumn(5).getInt(),
             rows.getColumn(6).getString(), rows.getColumn(7).getString()});
    }
    close();
    addOnesBefore(afterEveryTime);
}

constexpr qint64 quarterMicros = 900LL * Timestamp::microsPerSecond;

std::string sortingTextOf(Timestamp at)
{
    return sortableTime(utf8(at.toIso()));
}

// The time a window's start stands for, when it is written as the register writes times (with
// or without microseconds), so that it sorts among the quarter hours' starts as the time it is.
std::optional<Timestamp> canonicalSortTime(const std::string &sortTime)
{
    const std::optional<Timestamp> at = Timestamp::tryParseIso(QString::fromStdString(sortTime) + 'Z');
    return at && sortingTextOf(*at) == sortTime ? at : std::nullopt;
}

// The sales from `from` up to `to` summed per cashier and quarter hour: the whole quarter hours
// from their kept sums, the parts of a quarter at either end from the sales themselves.
void readSummedSales(SQLite::Database &connection, const std::string &from, const std::string &to,
                     const VoidedSales &voided, PanoramaSharedTexts &cashiers,
                     std::vector<PanoramaSale> &sales, std::vector<PanoramaKeptSales::Span> &spans)
{
    const std::optional<Timestamp> start = canonicalSortTime(from);
    const std::optional<Timestamp> end = canonicalSortTime(to);
    if (!start || !end) {
        readQuarterHours(connection, from, to, voided, cashiers, sales, spans);
        return;
    }
    const qint64 intoStart = ((start->micros() % quarterMicros) + quarterMicros) % quarterMicros;
    const qint64 firstWhole = start->micros() + (intoStart == 0 ? 0 : quarterMicros - intoStart);
    const qint64 afterWhole =
        end->micros() - ((end->micros() % quarterMicros) + quarterMicros) % quarterMicros;
    if (firstWhole >= afterWhole) {
        readQuarterHours(connection, from, to, voided, cashiers, sales, spans);
        return;
    }
    const std::string wholeFrom = sortingTextOf(Timestamp::fromMicros(firstWhole));
    const std::string wholeTo = sortingTextOf(Timestamp::fromMicros(afterWhole));
    readQuarterHours(connection, from, wholeFrom, voided, cashiers, sales, spans);
    readWholeQuarters(connection, wholeFrom, wholeTo, voided, cashiers, sales, spans);
    readQuarterHours(connection, wholeTo, to, voided, cashiers, sales, spans);
}

// One of the tables of a sale's parts (lines, payments), read in the summary's order beside the
// sales: each sale takes the rows of its key, and the rows of sales left out are passed over.
class SalePartRows final
{
public:
    SalePartRows(SQLite::Database &connection, const char *sql, const TimeRange &range)
        : _rows(connection, sql)
    {
        _rows.bind(1, range.from);
        _rows.bind(2, range.to);
        next();
    }

    template <typename Read> void take(const SaleKey &key, Read read)
    {
        const auto wanted = std::tuple(key.time, key.id, key.source);
        while (_more
               && std::tuple(std::string_view(_time), std::string_view(_id), std::string_view(_source))
                      < wanted) {
            next();
        }
        while (_more && _time == key.time && _id == key.id && _source == key.source) {
            read(_rows);
            next();
        }
    }

private:
    void next()
    {
        _more = _rows.executeStep();
        if (_more) {
            _time.assign(rowText(_rows, 0));
            _id.assign(rowText(_rows, 1));
            _source.assign(rowText(_rows, 2));
        }
    }

    SQLite::Statement _rows;
    bool _more = false;
    std::string _time;
    std::string _id;
    std::string _source;
};

// The lines and payments of the sales from `from` on, out of their summaries, in the sales' order.
class SaleParts final
{
public:
    SaleParts(SQLite::Database &connection, const TimeRange &range, PanoramaSharedTexts &products)
        : _lines(connection,
                 "SELECT sort_time, id, source, product_id, description, quantity, amount FROM "
                 "sale_line_summaries WHERE sort_time >= ? AND sort_time < ? ORDER BY sort_time, id, source, "
                 "line",
                 range)
        , _payments(connection,
                    "SELECT sort_time, id, source, method, amount, currency, amount_in_currency FROM "
                    "sale_payment_summaries WHERE sort_time >= ? AND sort_time < ? ORDER BY sort_time, id, "
                    "source, payment",
                    range)
        , _products(products)
    {
    }

    void addTo(const SaleKey &key, PanoramaSaleSummary &summary)
    {
        _lines.take(key, [&](const SQLite::Statement &row) {
            // A line without a product ranks as the product "".
            auto [product, number] = _products.numbered(rowText(row, 3));
            summary.lines.push_back({std::move(product), _texts.of(row.getColumn(4)),
                                     row.getColumn(5).getDouble(), row.getColumn(6).getInt64(), number});
        });
        _payments.take(key, [&](const SQLite::Statement &row) {
            summary.payments.push_back(
                {row.getColumn(3).isNull() ? QStringLiteral("cash") : _texts.of(rowText(row, 3)),
                 row.getColumn(4).getInt64(), _texts.of(row.getColumn(5)), optionalInt(row.getColumn(6))});
        });
    }

private:
    SalePartRows _lines;
    SalePartRows _payments;
    PanoramaSharedTexts &_products;
    PanoramaSharedTexts _texts;
};

// The sales whose recorded time sorts within `range`, one by one with their lines and payments,
// from their payloads or from the summary of their parts.
void readSalesOneByOne(SQLite::Database &connection, const TimeRange &range, const VoidedSales &voided,
                       SaleDetails details, PanoramaSharedTexts &products, std::vector<PanoramaSale> &sales,
                       std::vector<PanoramaKeptSales::Span> &spans)
{
    PanoramaSharedTexts cashiers;
    SQLite::Statement rows(connection,
                           details == SaleDetails::payloads
                               ? "SELECT s.id, s.occurred_at, s.total, s.cost, s.cashier_name, "
                                 "s.sort_time, s.source, CASE s.source WHEN 'events' THEN (SELECT "
                                 "e.payload FROM events AS e WHERE e.id = s.id) ELSE (SELECT "
                                 "h.payload FROM si_history AS h WHERE h.id = s.id) END FROM "
                                 "sale_summaries AS s WHERE s.sort_time >= ? AND s.sort_time < ? ORDER BY "
                                 "s.sort_time, s.id, s.source"
                               : "SELECT id, occurred_at, total, cost, cashier_name, sort_time, "
                                 "source FROM sale_summaries WHERE sort_time >= ? AND sort_time < ? ORDER BY "
                                 "sort_time, id, source");
    rows.bind(1, range.from);
    rows.bind(2, range.to);
    std::optional<SaleParts> parts;
    if (details == SaleDetails::summaries) {
        parts.emplace(connection, range, products);
    }
    OncePerSale once(voided);
    while (rows.executeStep()) {
        if (!once.counts(rowText(rows, 0))) {
            continue;
        }
        const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(rows.getColumn(1)));
        // A row whose time cannot be read is left out rather than hiding the whole dashboard.
        if (!at) {
            continue;
        }
        PanoramaSaleSummary summary{rows.getColumn(2).getInt64(), rows.getColumn(3).getInt64(),
                                    cashiers.of(rows.getColumn(4))};
        Json payload;
        if (parts) {
            parts->addTo({rowText(rows, 5), once.sale(), rowText(rows, 6)}, summary);
        } else if (!rows.getColumn(7).isNull()) {
            payload = Json::parse(rows.getColumn(7).getString(), nullptr, false);
            if (!payload.is_object()) {
                payload = Json();
            }
        }
        sales.push_back({*at, std::move(payload), std::move(summary)});
        std::string time = rows.getColumn(5).getString();
        spans.push_back({time, time});
    }
}

// Sales whose recorded time sorts from `detailsFrom` on come one by one; the summary holds every
// figure of the days before it, so those come summed.
void readLocalSales(SQLite::Database &connection, const std::string &cutOff, const std::string &detailsFrom,
                    SaleDetails details, PanoramaSharedTexts &products, std::vector<PanoramaSale> &sales,
                    std::vector<PanoramaKeptSales::Span> &spans)
{
    const VoidedSales voided = voidedPanoramaSales(connection);
    if (cutOff < detailsFrom) {
        PanoramaSharedTexts cashiers;
        readSummedSales(connection, cutOff, detailsFrom, voided, cashiers, sales, spans);
    }
    readSalesOneByOne(connection, {std::max(cutOff, detailsFrom), afterEveryTime}, voided, details, products,
                      sales, spans);
}

std::string windowStart(Timestamp now)
{
    return sortableTime(utf8(now.plusDays(-windowDays).toIso()));
}

// A day early: a time written with its zone's offset sorts apart from the instant it names by
// less than that, and a payload read too many is only left unused.
std::string detailsStart(std::optional<Timestamp> from, Timestamp now)
{
    return from ? sortableTime(utf8(from->plusDays(-1).toIso())) : windowStart(now);
}

} // namespace

std::vector<PanoramaSale> localPanoramaSales(SQLite::Database &connection, Timestamp now)
{
    std::vector<PanoramaSale> sales;
    std::vector<PanoramaKeptSales::Span> spans;
    PanoramaSharedTexts products;
    readLocalSales(connection, windowStart(now), windowStart(now), SaleDetails::payloads, products, sales,
                   spans);
    return sales;
}

qint64 panoramaSalesVersion(SQLite::Database &connection)
{
    catchUpSummaries(connection);
    SQLite::Statement query(connection, "SELECT coalesce((SELECT max(rowid) FROM events), 0) * 1000003 "
                                        "+ coalesce((SELECT max(rowid) FROM si_history), 0)");
    return query.executeStep() ? query.getColumn(0).getInt64() : 0;
}

PanoramaKeptSales::PanoramaKeptSales()
    : _products(std::make_unique<PanoramaSharedTexts>())
{
}

PanoramaKeptSales::~PanoramaKeptSales() = default;

const std::vector<PanoramaSale> &PanoramaKeptSales::at(SQLite::Database &connection, Timestamp now,
                                                       qint64 version, std::optional<Timestamp> detailsFrom)
{
    const std::string cutOff = windowStart(now);
    const std::string details = std::max(detailsStart(detailsFrom, now), cutOff);
    // Summed sales a new start of the window or of the details falls among cannot be cut: they
    // are read again.
    const auto fallsAmongASum = [this](const std::string &time) {
        return std::any_of(_spans.begin(), _spans.end(),
                           [&](const Span &span) { return span.first < time && !(span.last < time); });
    };
    if (_version != version || cutOff < _cutOff || (cutOff > _cutOff && fallsAmongASum(cutOff))
        || (details < _detailsFrom && fallsAmongASum(details))) {
        _sales.clear();
        _spans.clear();
        readLocalSales(connection, cutOff, details, SaleDetails::summaries, *_products, _sales, _spans);
        _version = version;
        _detailsFrom = details;
        _cutOff = cutOff;
        return _sales;
    }
    if (cutOff > _cutOff) {
        keepFrom(cutOff);
    }
    if (details < _detailsFrom) {
        detailFrom(connection, details);
    }
    _cutOff = cutOff;
    return _sales;
}

void PanoramaKeptSales::keepFrom(const std::string &cutOff)
{
    size_t kept = 0;
    for (size_t i = 0; i < _sales.size(); ++i) {
        if (_spans[i].first < cutOff) {
            continue;
        }
        if (kept != i) {
            _sales[kept] = std::move(_sales[i]);
            _spans[kept] = std::move(_spans[i]);
        }
        ++kept;
    }
    _sales.resize(kept);
    _spans.resize(kept);
}

// The kept sales from `details` up to where the details began are summed: they give way to the
// same sales read one by one, and the rest of the kept list stays as it is.
void PanoramaKeptSales::detailFrom(SQLite::Database &connection, const std::string &details)
{
    std::vector<PanoramaSale> sales;
    std::vector<Span> spans;
    readSalesOneByOne(connection, {details, _detailsFrom}, voidedPanoramaSales(connection),
                      SaleDetails::summaries, *_products, sales, spans);
    const auto firstSummed =
        std::find_if(_spans.begin(), _spans.end(), [&](const Span &span) { return !(span.first < details); });
    const auto firstDetailed = std::find_if(firstSummed, _spans.end(),
                                            [&](const Span &span) { return !(span.first < _detailsFrom); });
    const auto from = firstSummed - _spans.begin();
    const auto to = firstDetailed - _spans.begin();
    _spans.erase(firstSummed, firstDetailed);
    _sales.erase(_sales.begin() + from, _sales.begin() + to);
    _sales.insert(_sales.begin() + from, std::make_move_iterator(sales.begin()),
                  std::make_move_iterator(sales.end()));
    _spans.insert(_spans.begin() + from, std::make_move_iterator(spans.begin()),
                  std::make_move_iterator(spans.end()));
    _detailsFrom = details;
}

std::vector<PanoramaSale> panoramaSalesFromServer(const std::vector<Json> &entries)
{
    std::vector<PanoramaSale> sales;
    sales.reserve(entries.size());
    for (const Json &entry : entries) {
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) {
            throw TypeError(QStringLiteral("id"),
                            QStringLiteral("Una venta de la sucursal no trae su identificador."));
        }
        const std::optional<Timestamp> at =
            entry.contains("occurredAt") && entry["occurredAt"].is_string()
                ? Timestamp::tryParseIso(QString::fromStdString(entry["occurredAt"].get<std::string>()))
                : std::nullopt;
        if (!at) {
            throw TypeError(QStringLiteral("occurredAt"),
                            QStringLiteral("Una venta de la sucursal no trae una fecha válida."));
        }
        if (!entry.contains("payload") || !entry["payload"].is_object()) {
            throw TypeError(QStringLiteral("payload"),
                            QStringLiteral("Una venta de la sucursal no trae su contenido."));
        }
        sales.push_back({*at, entry["payload"]});
    }
    return sales;
}
