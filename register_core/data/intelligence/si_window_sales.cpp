#include "data/intelligence/si_window_sales.h"

#include "data/intelligence/si_sale_payload.h"
#include "data/intelligence/si_voided_sales.h"
#include "data/sql_values.h"
#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "intelligence/si_rounding.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <vector>

namespace {

using Figures = std::map<std::string, std::vector<double>, std::less<>>;

// The element at half the length, so the upper of two middle ones, rounded to whole centavos.
std::map<std::string, std::int64_t, std::less<>> mediansOf(Figures &figures)
{
    std::map<std::string, std::int64_t, std::less<>> medians;
    for (auto &[productId, values] : figures) {
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        medians.emplace(productId, roundHalfAwayFromZero(*middle).value_or(0));
    }
    return medians;
}

void addLines(const Json &payload, SiWindowSales &window, Figures &prices, Figures &costs)
{
    if (!payload.is_object()) {
        return;
    }
    const auto lines = payload.find("lines");
    if (lines == payload.end() || !lines->is_array()) {
        return;
    }
    for (const Json &line : *lines) {
        const std::optional<std::string> productId =
            line.is_object() ? siPayloadText(line, "productId") : std::nullopt;
        if (!productId) {
            continue;
        }
        const double quantity = siPayloadNumber(line, "quantity");
        const double unitPrice = siPayloadNumber(line, "unitPrice");
        window.units[*productId] += quantity;
        window.revenue[*productId] +=
            roundHalfAwayFromZero(unitPrice * quantity - siPayloadNumber(line, "discount")).value_or(0);
        const auto promotion = line.find("promotion");
        if (promotion != line.end() && !promotion->is_null()) {
            window.promo.insert(*productId);
        } else if (line.contains("unitPrice") && quantity > 0) {
            prices[*productId].push_back(unitPrice);
        }
        if (const double unitCost = siPayloadNumber(line, "unitCost"); unitCost > 0) {
            costs[*productId].push_back(unitCost);
        }
    }
}

} // namespace

double SiWindowSales::unitsOf(const std::string &productId) const
{
    const auto found = units.find(productId);
    return found == units.end() ? 0.0 : found->second;
}

double SiWindowSales::unitsOfAllBut(const std::string &productId) const
{
    double total = 0.0;
    for (const auto &[id, sold] : units) {
        if (id != productId) {
            total += sold;
        }
    }
    return total;
}

SiWindowSales readWindowSales(SQLite::Database &connection, const Timestamp &from, const Timestamp &to)
{
    const std::unordered_set<std::string> voided = voidedSalesSince(connection, from);
    // The register stores every time in one text form, so the index on the time answers the range.
    SQLite::Statement query(connection, "SELECT id, payload FROM si_history WHERE type = 'sale.recorded'"
                                        " AND occurred_at >= ? AND occurred_at < ?");
    query.bind(1, utf8(from.toIso()));
    query.bind(2, utf8(to.toIso()));
    SiWindowSales window;
    Figures prices;
    Figures costs;
    while (query.executeStep()) {
        if (voided.contains(query.getColumn(0).getString())) {
            continue;
        }
        addLines(Json::parse(query.getColumn(1).getText(), nullptr, false), window, prices, costs);
    }
    window.price = mediansOf(prices);
    window.cost = mediansOf(costs);
    return window;
}
