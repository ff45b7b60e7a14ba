#include "data/intelligence/si_window_sales.h"

#include "data/intelligence/si_voided_sales.h"
#include "data/sql_values.h"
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

// One row per sold line of a product named by a text: the sale, the product, quantity, unit price,
// discount, whether a promotion priced it, whether it carries a unit price at all, and unit cost;
// a figure that is not a number reads 0. SQLite reads the payloads itself, far faster than decoding
// each one here, and passes over any that is not a sale.
const char *const windowLines =
    "SELECT h.id, json_extract(l.value, '$.productId'),"
    " CASE WHEN json_type(l.value, '$.quantity') IN ('integer', 'real') THEN json_extract(l.value, "
    "'$.quantity')"
    " ELSE 0 END,"
    " CASE WHEN json_type(l.value, '$.unitPrice') IN ('integer', 'real') THEN json_extract(l.value, "
    "'$.unitPrice')"
    " ELSE 0 END,"
    " CASE WHEN json_type(l.value, '$.discount') IN ('integer', 'real') THEN json_extract(l.value, "
    "'$.discount')"
    " ELSE 0 END,"
    " COALESCE(json_type(l.value, '$.promotion'), 'null') <> 'null',"
    " json_type(l.value, '$.unitPrice') IS NOT NULL,"
    " CASE WHEN json_type(l.value, '$.unitCost') IN ('integer', 'real') THEN json_extract(l.value, "
    "'$.unitCost')"
    " ELSE 0 END"
    " FROM si_history h, json_each(CASE WHEN json_valid(h.payload) THEN CASE WHEN"
    " json_type(h.payload, '$.lines') = 'array' THEN h.payload END END, '$.lines') l"
    " WHERE h.type = 'sale.recorded' AND h.occurred_at >= ? AND h.occurred_at < ? AND l.type = 'object'"
    " AND (CASE WHEN l.type = 'object' THEN json_type(l.value, '$.productId') END) = 'text'";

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
    SQLite::Statement query(connection, windowLines);
    query.bind(1, utf8(from.toIso()));
    query.bind(2, utf8(to.toIso()));
    SiWindowSales window;
    Figures prices;
    Figures costs;
    while (query.executeStep()) {
        if (voided.contains(query.getColumn(0).getString())) {
            continue;
        }
        const std::string productId = query.getColumn(1).getString();
        const double quantity = query.getColumn(2).getDouble();
        const double unitPrice = query.getColumn(3).getDouble();
        window.units[productId] += quantity;
        window.revenue[productId] +=
            roundHalfAwayFromZero(unitPrice * quantity - query.getColumn(4).getDouble()).value_or(0);
        if (query.getColumn(5).getInt() == 1) {
            window.promo.insert(productId);
        } else if (query.getColumn(6).getInt() == 1 && quantity > 0) {
            prices[productId].push_back(unitPrice);
        }
        if (const double unitCost = query.getColumn(7).getDouble(); unitCost > 0) {
            costs[productId].push_back(unitCost);
        }
    }
    window.price = mediansOf(prices);
    window.cost = mediansOf(costs);
    return window;
}
