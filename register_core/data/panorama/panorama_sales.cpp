#include "data/panorama/panorama_sales.h"

#include "data/sql_values.h"
#include "domain/base/errors.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr qint64 windowDays = 100;

// Voids reach `si_history` from every register of the branch, `events` only from this one.
std::unordered_set<std::string> voidedPanoramaSales(SQLite::Database &connection)
{
    std::unordered_set<std::string> voided;
    for (const char *sql : {"SELECT payload FROM events WHERE type = 'sale.voided'",
                            "SELECT payload FROM si_history WHERE type = 'sale.voided'"}) {
        SQLite::Statement rows(connection, sql);
        while (rows.executeStep()) {
            const Json payload = Json::parse(rows.getColumn(0).getString(), nullptr, false);
            if (payload.is_object() && payload.contains("saleEventId")
                && payload["saleEventId"].is_string()) {
                voided.insert(payload["saleEventId"].get<std::string>());
            }
        }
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

// Sales whose recorded time sorts from `detailsFrom` on come with their payload. The summary
// holds every other figure, so the days before it read no JSON at all.
void readLocalSales(SQLite::Database &connection, const std::string &cutOff, const std::string &detailsFrom,
                    std::vector<PanoramaSale> &sales, std::vector<std::string> &times)
{
    const std::unordered_set<std::string> voided = voidedPanoramaSales(connection);
    SQLite::Statement rows(
        connection,
        "SELECT s.id, s.occurred_at, s.total, s.cost, s.cashier_name, s.sort_time, CASE WHEN s.sort_time >= "
        "? "
        "THEN CASE s.source WHEN 'events' THEN (SELECT e.payload FROM events AS e WHERE e.id = s.id) ELSE "
        "(SELECT h.payload FROM si_history AS h WHERE h.id = s.id) END END FROM sale_summaries AS s "
        "WHERE s.sort_time >= ? ORDER BY s.sort_time, s.id, s.source");
    rows.bind(1, detailsFrom);
    rows.bind(2, cutOff);
    // A few cashiers sign every sale: each name is made once and shared.
    std::unordered_map<std::string, QString> cashiers;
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
        std::optional<QString> cashier;
        if (!rows.getColumn(4).isNull()) {
            auto [name, added] = cashiers.try_emplace(rows.getColumn(4).getString());
            if (added) {
                name->second = QString::fromStdString(name->first);
            }
            cashier = name->second;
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
                                             std::move(cashier)}});
        times.push_back(rows.getColumn(5).getString());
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
    std::vector<std::string> times;
    readLocalSales(connection, windowStart(now), windowStart(now), sales, times);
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
    if (_version != version || cutOff < _cutOff || details < _detailsFrom) {
        _sales.clear();
        _times.clear();
        readLocalSales(connection, cutOff, details, _sales, _times);
        _version = version;
        _detailsFrom = details;
    } else if (cutOff > _cutOff) {
        size_t kept = 0;
        for (size_t i = 0; i < _sales.size(); ++i) {
            if (_times[i] < cutOff) {
                continue;
            }
            if (kept != i) {
                _sales[kept] = std::move(_sales[i]);
                _times[kept] = std::move(_times[i]);
            }
            ++kept;
        }
        _sales.resize(kept);
        _times.resize(kept);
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
