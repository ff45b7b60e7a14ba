/*
 * Reads recorded sales out of the history as raw text in one step and turns that text into sales
 * for the engine in another. The reading step needs the database connection and keeps each row's
 * time and payload as strings. The decoding step works on those strings alone, so the slower JSON
 * parsing can be done away from the connection.
 */
#include "data/intelligence/si_sale_rows.h"

#include "data/database/summary_catch_up.h"
#include "data/intelligence/si_sale_payload.h"
#include "data/intelligence/si_voided_sales.h"
#include "data/sql_values.h"
#include "domain/base/json.h"
#include "domain/base/timestamp.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

// Times are stored in one UTC text form, so text order is time order and the history's index on
// (type, occurred_at) gives the rows in order without sorting them.
SiSaleRows readSaleRows(SQLite::Database &connection, const Timestamp &since)
{
    catchUpSummaries(connection);
    SiSaleRows read;
    {
        // The mark is taken before the rows are read, so a sale added in between lies past it and
        // is not missed by a later catch-up. An empty history gives 0.
        SQLite::Statement last(connection, "SELECT COALESCE(MAX(rowid), 0) FROM si_history");
        last.executeStep();
        read.lastRowid = last.getColumn(0).getInt64();
    }
    read.voided = voidedSalesSince(connection, since);
    SQLite::Statement query(connection,
                            "SELECT id, occurred_at, payload FROM si_history"
                            " WHERE type = 'sale.recorded' AND occurred_at >= ? ORDER BY occurred_at");
    query.bind(1, utf8(since.toIso()));
    while (query.executeStep()) {
        const SQLite::Column id = query.getColumn(0);
        if (read.voided.contains(std::string(id.getText(), static_cast<std::size_t>(id.getBytes())))) {
            continue;
        }
        const SQLite::Column at = query.getColumn(1);
        const SQLite::Column payload = query.getColumn(2);
        read.rows.push_back({std::string(at.getText(), static_cast<std::size_t>(at.getBytes())),
                             std::string(payload.getText(), static_cast<std::size_t>(payload.getBytes()))});
    }
    return read;
}

std::vector<SiSale> decodeSaleRows(const std::vector<SiSaleRow> &rows)
{
    std::vector<SiSale> sales;
    sales.reserve(rows.size());
    for (const SiSaleRow &row : rows) {
        const std::optional<Timestamp> at = Timestamp::tryParseIso(QString::fromStdString(row.occurredAt));
        if (!at) {
            continue;
        }
        // With exceptions turned off, a malformed payload becomes a discarded value instead of
        // ending the whole decoding.
        const Json payload = Json::parse(row.payload, nullptr, false);
        if (std::optional<SiSale> sale = saleFromPayload(*at, payload)) {
            sales.push_back(std::move(*sale));
        }
    }
    return sales;
}
