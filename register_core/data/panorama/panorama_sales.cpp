#include "data/panorama/panorama_sales.h"

#include "data/sql_values.h"
#include "domain/base/errors.h"

#include <QSet>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

constexpr qint64 windowDays = 100;

// Voids reach `si_history` from every register of the branch, `events` only from this one.
QSet<QString> voidedPanoramaSales(SQLite::Database &connection)
{
    QSet<QString> voided;
    for (const char *sql : {"SELECT payload FROM events WHERE type = 'sale.voided'",
                            "SELECT payload FROM si_history WHERE type = 'sale.voided'"}) {
        SQLite::Statement rows(connection, sql);
        while (rows.executeStep()) {
            const Json payload = Json::parse(rows.getColumn(0).getString(), nullptr, false);
            if (payload.is_object() && payload.contains("saleEventId")
                && payload["saleEventId"].is_string()) {
                voided.insert(QString::fromStdString(payload["saleEventId"].get<std::string>()));
            }
        }
    }
    return voided;
}

} // namespace

std::vector<PanoramaSale> localPanoramaSales(SQLite::Database &connection, Timestamp now)
{
    const QSet<QString> voided = voidedPanoramaSales(connection);
    const std::string cutOff = utf8(now.plusDays(-windowDays).toIso());
    QSet<QString> taken;
    std::vector<PanoramaSale> sales;
    for (const char *sql : {"SELECT id, occurred_at, payload FROM events WHERE type = 'sale.recorded' "
                            "AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z')",
                            "SELECT id, occurred_at, payload FROM si_history WHERE type = 'sale.recorded' "
                            "AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z')"}) {
        SQLite::Statement rows(connection, sql);
        rows.bind(1, cutOff);
        while (rows.executeStep()) {
            const QString id = textOf(rows.getColumn(0));
            if (voided.contains(id) || taken.contains(id)) {
                continue;
            }
            const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(rows.getColumn(1)));
            Json payload = Json::parse(rows.getColumn(2).getString(), nullptr, false);
            // A row that cannot be read is left out rather than hiding the whole dashboard.
            if (!at || !payload.is_object()) {
                continue;
            }
            taken.insert(id);
            sales.push_back({*at, std::move(payload)});
        }
    }
    return sales;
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
