#include "data/intelligence/si_history_reads.h"

#include "data/intelligence/si_sold_sale_reader.h"
#include "data/intelligence/si_voided_sales.h"
#include "data/sql_values.h"
#include "domain/base/timestamp.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

std::vector<SiSoldSale> soldSalesSince(SQLite::Database &connection, const Timestamp &since)
{
    const std::unordered_set<std::string> voided = voidedSalesSince(connection, since);
    SQLite::Statement query(connection,
                            "SELECT id, occurred_at, payload FROM si_history"
                            " WHERE type = 'sale.recorded' AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z')"
                            " ORDER BY rtrim(occurred_at, 'Z')");
    query.bind(1, utf8(since.toIso()));
    std::vector<SiSoldSale> sales;
    while (query.executeStep()) {
        if (voided.contains(query.getColumn(0).getString())) {
            continue;
        }
        const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(query.getColumn(1)));
        if (!at) {
            continue;
        }
        const SQLite::Column payload = query.getColumn(2);
        sales.push_back(
            soldSaleOfText(siInstantOf(*at), std::string_view(payload.getText(),
                                                              static_cast<std::size_t>(payload.getBytes()))));
    }
    return sales;
}
