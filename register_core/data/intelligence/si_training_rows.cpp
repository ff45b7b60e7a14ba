// The rows of anonymous sales a register shares with the network, and the mark of what it shared.
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_sale_payload.h"
#include "data/intelligence/si_training_lines.h"
#include "data/sql_values.h"
#include "intelligence/si_knowledge.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <chrono>
#include <cstdio>
#include <unordered_map>

namespace {

// Each sale's payload is read once as its text streams by: SQLite's JSON functions parse it again
// for every line they look into.
const char *const trainingSalesQuery = "SELECT occurred_at, payload FROM events"
                                       " WHERE type = 'sale.recorded' AND occurred_at > ? ORDER BY rowid";

// An SQL NULL becomes nothing while an empty text stays an empty text, so `categoryFor` can tell
// the two apart. The view points into text the statement holds, so it is good only until the next
// `executeStep`.
std::optional<std::string_view> textOrNone(const SQLite::Column &column)
{
    return column.isNull() ? std::nullopt : std::optional<std::string_view>(column.getText());
}

// Reads the whole products table once into a map, so that the sale lines find their category
// without a query each. The table is read without a filter.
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

// `localDay` counts days from 1970-01-01, so 0 gives "1970-01-01" and 31 gives "1970-02-01".
std::string dayText(std::int64_t localDay)
{
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{localDay}}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

} // namespace

// Adds the lines up into one row per category, local hour, weekday and day. Rows stand in the
// order their first line was met, which follows the events' rowid and not their time.
SiTrainingRows SalesIntelligenceStore::trainingRows(Timestamp since) const
{
    const std::unordered_map<std::string, std::string> categories = categoriesByProduct(_connection);
    SiTrainingRows result;
    std::unordered_map<std::string, std::size_t> rowOf;
    // Each row's units, written into the rows once all are summed.
    std::vector<double> unitsOf;
    SQLite::Statement query(_connection, trainingSalesQuery);
    // The times are compared as text and strictly, so a sale whose stored time equals this text is
    // left out.
    query.bind(1, utf8(since.toIso()));
    while (query.executeStep()) {
        const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(query.getColumn(0)));
        const SQLite::Column payload = query.getColumn(1);
        const std::optional<std::vector<SiTrainingLine>> lines = trainingLinesOfText(
            std::string_view(payload.getText(), static_cast<std::size_t>(payload.getBytes())));
        // A sale with an unreadable time or payload counts once here and adds no units. One with
        // an empty list of lines passes, adds no row and is not counted as skipped.
        if (!at || !lines) {
            ++result.skipped;
            continue;
        }
        const LocalReading local = readLocal(siInstantOf(*at), *_zone);
        const std::string day = dayText(local.day);
        for (const SiTrainingLine &line : *lines) {
            // Stays for a line that names no product and for one whose product is not in the
            // table; their units still count.
            std::string category = "general";
            if (line.productId) {
                const auto found = categories.find(*line.productId);
                if (found != categories.end()) {
                    category = found->second;
                }
            }
            // A general line sold at nine on Monday 1970-01-05 has the key
            // "general|9|1|1970-01-05".
            std::string key =
                category + '|' + std::to_string(local.hour) + '|' + std::to_string(local.weekday) + '|' + day;
            // The size before the push is the index the new row will take; for a known key
            // `try_emplace` ignores it and keeps the first index. `rows` and `unitsOf` must grow
            // together, because this one index serves both.
            const auto [slot, isNew] = rowOf.try_emplace(std::move(key), result.rows.size());
            if (isNew) {
                result.rows.push_back(Json{{"category", category},
                                           {"hour", local.hour},
                                           {"weekday", local.weekday},
                                           {"units", 0.0},
                                           {"day", day}});
                unitsOf.push_back(0.0);
            }
            unitsOf[slot->second] += line.units;
        }
    }
    for (std::size_t row = 0; row < unitsOf.size(); ++row) {
        result.rows[row]["units"] = unitsOf[row];
    }
    return result;
}

// A missing, misshapen or unparsable mark ends in time zero instead of an error, and
// `trainingRows` asked from there reaches back to 1970.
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

// Uses the same "training" state and "until" member that `lastTrainingUpload` reads, so the two
// must change together. The time given is not compared here with the one stored before.
void SalesIntelligenceStore::markTrainingUploaded(Timestamp until)
{
    writeState("training", Json{{"until", until.toIso().toStdString()}});
}
