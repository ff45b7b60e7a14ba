/*
 * Catches the summaries up, then gathers the sale ids named by stored voids into a set, so a sale
 * named twice appears once.
 */
#include "data/intelligence/si_voided_sales.h"

#include "data/database/summary_catch_up.h"
#include "data/sql_values.h"
#include "domain/base/timestamp.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

std::unordered_set<std::string> voidedSalesSince(SQLite::Database &connection, const Timestamp &since)
{
    catchUpSummaries(connection);
    // Without `rtrim`, "10:00:00Z" would sort after "10:00:00.5Z", because 'Z' is greater than
    // '.'.
    SQLite::Statement query(
        connection, "SELECT CASE WHEN json_valid(payload) THEN json_extract(payload, '$.saleEventId') END"
                    " FROM si_history"
                    " WHERE type = 'sale.voided' AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z')");
    query.bind(1, utf8(since.toIso()));
    std::unordered_set<std::string> voided;
    while (query.executeStep()) {
        const SQLite::Column id = query.getColumn(0);
        // A payload that is not valid JSON gives NULL and is passed over here.
        if (id.isText()) {
            voided.insert(id.getString());
        }
    }
    return voided;
}
