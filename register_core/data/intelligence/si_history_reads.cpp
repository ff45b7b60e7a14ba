#include "data/intelligence/si_history_reads.h"

#include "data/sql_values.h"
#include "domain/base/timestamp.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

void forEachSaleSince(SQLite::Database &connection, const Timestamp &since,
                      const std::function<void(const Timestamp &, const Json &)> &visit)
{
    const std::unordered_set<std::string> voided = voidedSalesSince(connection, since);
    SQLite::Statement query(connection,
                            "SELECT id, occurred_at, payload FROM si_history"
                            " WHERE type = 'sale.recorded' AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z')"
                            " ORDER BY rtrim(occurred_at, 'Z')");
    query.bind(1, utf8(since.toIso()));
    while (query.executeStep()) {
        if (voided.contains(query.getColumn(0).getString())) {
            continue;
        }
        const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(query.getColumn(1)));
        if (!at) {
            continue;
        }
        visit(*at, Json::parse(query.getColumn(2).getText(), nullptr, false));
    }
}
