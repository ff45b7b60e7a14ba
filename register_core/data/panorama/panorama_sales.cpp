#include "data/panorama/panorama_sales.h"

#include "data/sql_values.h"
#include "domain/base/errors.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr qint64 windowDays = 100;

// The sales a void names. Voids reach `si_history` from every register of the branch, `events`
// only from this one.
constexpr char voidedSalesSql[] =
    "SELECT sale FROM (SELECT CASE WHEN json_valid(payload) THEN CASE json_type(payload, '$.saleEventId') "
    "WHEN 'text' THEN json_extract(payload, '$.saleEventId') END END AS sale FROM events WHERE type = "
    "'sale.voided' UNION ALL SELECT CASE WHEN json_valid(payload) THEN CASE json_type(payload, "
    "'$.saleEventId') WHEN 'text' THEN json_extract(payload, '$.saleEventId') END END FROM si_history WHERE "
    "type = 'sale.voided') WHERE sale IS NOT NULL";

std::unordered_set<std::string> voidedPanoramaSales(SQLite::Database &connection)
{
    std::unordered_set<std::string> voided;
    SQLite::Statement rows(connection, voidedSalesSql);
    while (rows.executeStep()) {
        voided.insert(rows.getColumn(0).getString());
    }
    return voided;
}

// The recorded times are compared without their zone letter, as text, so a window start is
// matched the same way whether it is checked by the query or against a kept read.
std::string sortableTime(std::string time)
{
    while (!time.empty() && time.back() == 'Z') {
        time.pop_back();
    }
    return time;
}

// A few cashiers sign every sale: each name is made once and shared.
class CashierNames final
{
public:
    std::optional<QString> of(const SQLite::Column &column)
    {
        if (column.isNull()) {
            return std::nullopt;
        }
        return of(column.getString());
    }

    QString of(const std::string &utf8Name)
    {
        auto [name, added] = _names.try_emplace(utf8Name);
        if (added) {
            name->second = QString::fromStdString(name->first);
        }
        return name->second;
    }

private:
    std::unordered_map<std::string, QString> _names;
};

// "2026-03-30T10:07:00.000Z", the form the register writes: its first 14 characters and its
// minutes tell its quarter hour without reading the time.
bool isWrittenForm(std::string_view time)
{
    constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (time.size() != shape.size()) {
        return false;
    }
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = time[i] >= '0' && time[i] <= '9';
        if (shape[i] == 'd' ? !digit : time[i] != shape[i]) {
            return false;
        }
    }
    return time[14] <= '5' && time[17] <= '5';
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
        const char minutes[] = {static_cast<char>('0' + (_key.back() - '0') * 15 / 10),
                                static_cast<char>('0' + (_key.back() - '0') * 15 % 10), '\0'};
        _at = Timestamp::tryParseIso(QString::fromLatin1(std::string(time.substr(0, 14)) + minutes)
                                     + QStringLiteral(":00.000Z"));
        _sums.clear();
    }

    void add(const char *cashier, qint64 total, qint64 cost, const std::string &sortTime)
    {
        auto sum = std::find_if(_sums.begin(), _sums.end(), [cashier](const CashierSum &entry) {
            return cashier == nullptr ? !entry.cashier : entry.cashier && *entry.cashier == cashier;
        });
        if (sum == _sums.end()) {
            _sums.push_back({cashier == nullptr ? std::nullopt : std::optional<std::string>(cashier), 0, 0, 0,
                             sortTime, sortTime});
            sum = _sums.end() - 1;
        }
        sum->total += total;
        sum->cost += cost;
        sum->tickets += 1;
        sum->last = sortTime;
    }

    // A quarter whose day or hour is not a real one holds sales that each would be left out.
    void close(CashierNames &cashiers, std::vector<PanoramaSale> &sales,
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
    static std::string quarterOf(std::string_view time)
    {
        std::string key(time.substr(0, 14));
        key.push_back(static_cast<char>('0' + ((time[14] - '0') * 10 + (time[15] - '0')) / 15));
        return key;
    }

    std::string _key;
    std::optional<Timestamp> _at;
    std::vector<CashierSum> _sums;
};

// The sales from `from` up to `to` summed per cashier and quarter hour, with the same rules as
// the sales read one by one; a time in another form than the register's stays a sale of its own.
void readQuarterHours(SQLite::Database &connection, const std::string &from, const std::string &to,
                      const std::unordered_set<std::string> &voided, CashierNames &cashiers,
                      std::vector<PanoramaSale> &sales, std::vector<PanoramaKeptSales::Span> &spans)
{
    SQLite::Statement rows(connection,
                           "SELECT id, occurred_at, total, cost, cashier_name, sort_time FROM sale_summaries "
                           "WHERE sort_time >= ? AND sort_time < ? ORDER BY sort_time, id, source");
    rows.bind(1, from);
    rows.bind(2, to);
    QuarterHour quarter;
    std::string id;
    std::string previous;
    std::string sortTime;
    while (rows.executeStep()) {
        id.assign(rows.getColumn(0).getText());
        if (id == previous || voided.contains(id)) {
            continue;
        }
        std::swap(previous, id);
        const std::string_view time(rows.getColumn(1).getText(),
                                    static_cast<size_t>(rows.getColumn(1).getBytes()));
        sortTime.assign(rows.getColumn(5).getText());
        const qint64 total = rows.getColumn(2).getInt64();
        const qint64 cost = rows.getColumn(3).getInt64();
        const char *cashier = rows.getColumn(4).isNull() ? nullptr : rows.getColumn(4).getText();
        if (!isWrittenForm(time)) {
            if (const std::optional<Timestamp> at = Timestamp::tryParseIso(QString::fromUtf8(time))) {
                sales.push_back(
                    {*at, Json(),
                     PanoramaSaleSummary{total, cost,
                                         cashier == nullptr ? std::nullopt
                                                            : std::optional(cashiers.of(cashier))}});
                spans.push_back({sortTime, sortTime});
            }
            continue;
        }
        if (!quarter.holds(time)) {
            quarter.close(cashiers, sales, spans);
            quarter.begin(time);
        }
        quarter.add(cashier, total, cost, sortTime);
    }
    quarter.close(cashiers, sales, spans);
}

// Sales whose recorded time sorts from `detailsFrom` on come one by one with their payload; the
// summary holds every figure of the days before it, so those read no JSON and come summed.
void readLocalSales(SQLite::Database &connection, const std::string &cutOff, const std::string &detailsFrom,
                    std::vector<PanoramaSale> &sales, std::vector<PanoramaKeptSales::Span> &spans)
{
    CashierNames cashiers;
    const std::unordered_set<std::string> voided = voidedPanoramaSales(connection);
    if (cutOff < detailsFrom) {
        readQuarterHours(connection, cutOff, detailsFrom, voided, cashiers, sales, spans);
    }
    SQLite::Statement rows(connection, "SELECT s.id, s.occurred_at, s.total, s.cost, s.cashier_name, "
                                       "s.sort_time, CASE s.source WHEN 'events' "
                                       "THEN (SELECT e.payload FROM events AS e WHERE e.id = s.id) ELSE "
                                       "(SELECT h.payload FROM si_history AS "
                                       "h WHERE h.id = s.id) END FROM sale_summaries AS s WHERE s.sort_time "
                                       ">= ? ORDER BY s.sort_time, s.id, "
                                       "s.source");
    rows.bind(1, std::max(cutOff, detailsFrom));
    std::string previous;
    while (rows.executeStep()) {
        // A sale of this register is in both tables with the same time, so its two rows come one
        // after the other, its own event's first.
        std::string id = rows.getColumn(0).getString();
        if (id == previous || voided.contains(id)) {
            continue;
        }
        previous = std::move(id);
        const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(rows.getColumn(1)));
        // A row whose time cannot be read is left out rather than hiding the whole dashboard.
        if (!at) {
            continue;
        }
        Json payload;
        if (!rows.getColumn(6).isNull()) {
            payload = Json::parse(rows.getColumn(6).getString(), nullptr, false);
            if (!payload.is_object()) {
                payload = Json();
            }
        }
        sales.push_back({*at, std::move(payload),
                         PanoramaSaleSummary{rows.getColumn(2).getInt64(), rows.getColumn(3).getInt64(),
                                             cashiers.of(rows.getColumn(4))}});
        std::string time = rows.getColumn(5).getString();
        spans.push_back({time, time});
    }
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
    readLocalSales(connection, windowStart(now), windowStart(now), sales, spans);
    return sales;
}

qint64 panoramaSalesVersion(SQLite::Database &connection)
{
    SQLite::Statement query(connection, "SELECT coalesce((SELECT max(rowid) FROM events), 0) * 1000003 "
                                        "+ coalesce((SELECT max(rowid) FROM si_history), 0)");
    return query.executeStep() ? query.getColumn(0).getInt64() : 0;
}

const std::vector<PanoramaSale> &PanoramaKeptSales::at(SQLite::Database &connection, Timestamp now,
                                                       qint64 version, std::optional<Timestamp> detailsFrom)
{
    const std::string cutOff = windowStart(now);
    const std::string details = detailsStart(detailsFrom, now);
    // Summed sales the window's new start falls among cannot be cut: they are read again.
    const bool cutsASum =
        cutOff > _cutOff && std::any_of(_spans.begin(), _spans.end(), [&](const Span &span) {
            return span.first < cutOff && !(span.last < cutOff);
        });
    if (_version != version || cutOff < _cutOff || details < _detailsFrom || cutsASum) {
        _sales.clear();
        _spans.clear();
        readLocalSales(connection, cutOff, details, _sales, _spans);
        _version = version;
        _detailsFrom = details;
    } else if (cutOff > _cutOff) {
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
    _cutOff = cutOff;
    return _sales;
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
