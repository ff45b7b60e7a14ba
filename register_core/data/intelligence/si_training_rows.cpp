// The rows of anonymous sales a register shares with the network, and the mark of what it shared.
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_sale_payload.h"
#include "data/sql_values.h"
#include "intelligence/si_knowledge.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <chrono>
#include <cstdio>
#include <unordered_map>

namespace {

// One row per sale line; a sale without readable lines gives one row with empty line columns, so
// its time is still checked. Lines are read by SQLite itself: decoding every payload here would
// cost more than the rest of the upload. A line's members are looked up by their path in the sale's
// parse, which SQLite keeps for the row, rather than by parsing the line's own text again.
const char *const trainingLinesQuery = R"sql(
SELECT e.rowid, e.occurred_at,
       CASE WHEN json_valid(e.payload) THEN json_type(e.payload) END,
       CASE WHEN l.type = 'object' THEN json_extract(e.payload, l.fullkey || '.productId') END,
       CASE WHEN l.type = 'object' THEN json_extract(e.payload, l.fullkey || '.quantity') END,
       l.type
FROM events e
LEFT JOIN json_each(COALESCE(CASE WHEN json_valid(e.payload) THEN
                                  CASE WHEN json_type(e.payload, '$.lines') = 'array' THEN e.payload END
                              END, '{}'), '$.lines') l
WHERE e.type = 'sale.recorded' AND e.occurred_at > ?
ORDER BY e.rowid)sql";

std::optional<std::string_view> textOrNone(const SQLite::Column &column)
{
    return column.isNull() ? std::nullopt : std::optional<std::string_view>(column.getText());
}

std::unordered_map<std::string, std::string> categoriesByProduct(SQLite::Database &connection)
{
    const SiKnowledge &knowledge = siKnowledge();
    std::unordered_map<std::string, std::string> categories;
    SQLite::Statement query(connection, "SELECT id, department, description FROM products");
    while (query.executeStep()) {
        const SQLite::Column department = query.getColumn(1);
        const SQLite::Column description = query.getColumn(2);
        categories.emplace(query.getColumn(0).getString(),
                           knowledge.categoryFor(textOrNone(department), textOrNone(description)).key);
    }
    return categories;
}

std::string dayText(std::int64_t localDay)
{
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{localDay}}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// The sale being read: its local reading, or none when its payload or time is unreadable.
struct SaleReading
{
    std::int64_t rowid = -1;
    std::optional<LocalReading> local;
    std::string day;
};

} // namespace

SiTrainingRows SalesIntelligenceStore::trainingRows(Timestamp since) const
{
    const std::unordered_map<std::string, std::string> categories = categoriesByProduct(_connection);
    SiTrainingRows result;
    std::unordered_map<std::string, std::size_t> rowOf;
    // Each row's units, written into the rows once all are summed.
    std::vector<double> unitsOf;
    SaleReading sale;
    SQLite::Statement query(_connection, trainingLinesQuery);
    query.bind(1, utf8(since.toIso()));
    while (query.executeStep()) {
        const std::int64_t rowid = query.getColumn(0).getInt64();
        if (rowid != sale.rowid) {
            sale = SaleReading{};
            sale.rowid = rowid;
            const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(query.getColumn(1)));
            const bool isObject = query.getColumn(2).getString() == "object";
            if (!at || !isObject) {
                ++result.skipped;
            } else {
                sale.local = readLocal(siInstantOf(*at), *_zone);
                sale.day = dayText(sale.local->day);
            }
        }
        // A row without a line stands for a sale without lines: it only had its time checked.
        if (!sale.local || query.getColumn(5).isNull()) {
            continue;
        }
        std::string category = "general";
        if (query.getColumn(3).getType() == SQLite::TEXT) {
            const auto found = categories.find(query.getColumn(3).getString());
            if (found != categories.end()) {
                category = found->second;
            }
        }
        const int type = query.getColumn(4).getType();
        const double units =
            type == SQLite::INTEGER || type == SQLite::FLOAT ? query.getColumn(4).getDouble() : 0.0;
        std::string key = category + '|' + std::to_string(sale.local->hour) + '|'
                          + std::to_string(sale.local->weekday) + '|' + sale.day;
        const auto [slot, isNew] = rowOf.try_emplace(std::move(key), result.rows.size());
        if (isNew) {
            result.rows.push_back(Json{{"category", category},
                                       {"hour", sale.local->hour},
                                       {"weekday", sale.local->weekday},
                                       {"units", 0.0},
                                       {"day", sale.day}});
            unitsOf.push_back(0.0);
        }
        unitsOf[slot->second] += units;
    }
    for (std::size_t row = 0; row < unitsOf.size(); ++row) {
        result.rows[row]["units"] = unitsOf[row];
    }
    return result;
}

Timestamp SalesIntelligenceStore::lastTrainingUpload() const
{
    const std::optional<Json> stored = readState("training");
    if (stored && stored->is_object()) {
        const auto until = stored->find("until");
        if (until != stored->end() && until->is_string()) {
            if (const std::optional<Timestamp> at =
                    Timestamp::tryParseIso(QString::fromStdString(until->get<std::string>()))) {
                return *at;
            }
        }
    }
    return Timestamp::fromMicros(0);
}

void SalesIntelligenceStore::markTrainingUploaded(Timestamp until)
{
    writeState("training", Json{{"until", until.toIso().toStdString()}});
}
