#pragma once

#include "data/intelligence/si_sold_sale_reader.h"
#include "domain/base/timestamp.h"
#include "intelligence/sales_intelligence.h"
#include "intelligence/si_money_text.h"
#include "intelligence/si_product.h"
#include "intelligence/si_rounding.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace SQLite {
class Database;
}

// A figure of a finding rounded half away from zero; 0 for one that is not a number.
inline std::int64_t findingRounded(double value)
{
    return roundHalfAwayFromZero(value).value_or(0);
}

// What the store's findings share in one computation: the register's connection, the engine's
// models, the shop's clock zone, the moment and the products that can be sold (active, priced).
class SiFindingsContext final
{
public:
    SiFindingsContext(SQLite::Database &connection, const SalesIntelligence &engine,
                      const LocalTimeZone &zone, Timestamp now, const std::vector<SiProduct> &products)
        : connection(connection)
        , engine(engine)
        , zone(zone)
        , now(now)
        , instant(std::chrono::microseconds{now.micros()})
    {
        for (const SiProduct &product : products) {
            if (product.active && product.price > 0
                && _places.emplace(product.id, static_cast<std::uint32_t>(selling.size())).second) {
                selling.push_back(&product);
            }
        }
    }

    // Null for a product that is inactive, unpriced or unknown.
    const SiProduct *product(std::string_view id) const
    {
        const auto found = _places.find(id);
        return found == _places.end() ? nullptr : selling[found->second];
    }
    // Each product that can be sold at its place in `selling`.
    const SiProductPlaces &places() const { return _places; }
    std::string money(std::int64_t centavos) const { return siMoneyText(centavos, engine.currency()); }
    double dailyRate(const std::string &productId) const
    {
        return engine.demand().dailyRate(productId, instant);
    }

    SQLite::Database &connection;
    const SalesIntelligence &engine;
    const LocalTimeZone &zone;
    Timestamp now;
    SiInstant instant;
    // In the order given.
    std::vector<const SiProduct *> selling;

private:
    SiProductPlaces _places;
};
