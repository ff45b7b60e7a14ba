#include "data/intelligence/si_cash_history.h"

#include "data/intelligence/si_sale_payload.h"
#include "data/sql_values.h"
#include "domain/base/json.h"
#include "domain/base/timestamp.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cmath>
#include <unordered_map>

namespace {

std::optional<std::string> nonEmptyText(const Json &payload, const char *key)
{
    const auto found = payload.find(key);
    if (found == payload.end() || !found->is_string() || found->get_ref<const std::string &>().empty()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::optional<std::int64_t> roundedAmount(const Json &payload, const char *key)
{
    const auto found = payload.find(key);
    if (found == payload.end() || !found->is_number()) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::llround(found->get<double>()));
}

// The cashier of a sale outside the window, read from the stored sale itself.
std::optional<std::string> cashierOfStoredSale(SQLite::Database &connection, const std::string &saleId)
{
    SQLite::Statement query(connection, "SELECT payload FROM si_history WHERE id = ?");
    query.bind(1, saleId);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    const Json payload = Json::parse(query.getColumn(0).getText(), nullptr, false);
    return payload.is_object() ? nonEmptyText(payload, "cashierId") : std::nullopt;
}

} // namespace

std::int64_t SiCashEvent::shortage() const
{
    return countedCash && expectedCash && *countedCash < *expectedCash ? *expectedCash - *countedCash : 0;
}

std::vector<SiCashEvent> readCashHistory(SQLite::Database &connection, SiInstant since)
{
    SQLite::Statement query(connection, "SELECT id, type, occurred_at, payload FROM si_history"
                                        " WHERE type IN ('sale.recorded','sale.voided','shift.closed')"
                                        " AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z')");
    query.bind(1, storedTimeOf(since));
    std::vector<SiCashEvent> events;
    std::unordered_map<std::string, std::optional<std::string>> saleCashiers;
    // Voids whose sale may come later in the window, with the sale they void.
    std::vector<std::pair<std::size_t, std::string>> unresolved;
    while (query.executeStep()) {
        const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(query.getColumn(2)));
        if (!at) {
            continue;
        }
        const std::string type = query.getColumn(1).getString();
        SiCashEvent event;
        event.type = type == "sale.recorded" ? SiCashEventType::sale
                     : type == "sale.voided" ? SiCashEventType::voided
                                             : SiCashEventType::close;
        event.at = siInstantOf(*at);
        const Json payload = Json::parse(query.getColumn(3).getText(), nullptr, false);
        if (payload.is_object()) {
            event.cashier = nonEmptyText(payload, "cashierId");
            if (event.type == SiCashEventType::sale) {
                saleCashiers.emplace(query.getColumn(0).getString(), event.cashier);
            } else if (event.type == SiCashEventType::voided && !event.cashier) {
                if (std::optional<std::string> sale = nonEmptyText(payload, "saleEventId")) {
                    unresolved.emplace_back(events.size(), std::move(*sale));
                }
            } else if (event.type == SiCashEventType::close) {
                event.countedCash = roundedAmount(payload, "countedCash");
                event.expectedCash = roundedAmount(payload, "expectedCash");
            }
        }
        events.push_back(std::move(event));
    }
    for (const auto &[index, saleId] : unresolved) {
        const auto found = saleCashiers.find(saleId);
        events[index].cashier =
            found != saleCashiers.end() ? found->second : cashierOfStoredSale(connection, saleId);
    }
    return events;
}
