#pragma once

#include "intelligence/demand_model.h"
#include "intelligence/si_calendar.h"
#include "intelligence/si_sale.h"

#include <chrono>
#include <string>

// A shop on UTC whose sales are written by local day number, for the forecaster's tests.
class ForecastShop
{
public:
    static constexpr std::int64_t today = 19723; // 2024-01-01, a Monday

    // `tickets` sales of `units` each, at `unitPrice` centavos, at noon of `day`.
    void sell(std::int64_t day, const std::string &productId, double units, std::int64_t unitPrice,
              int tickets = 1)
    {
        for (int ticket = 0; ticket < tickets; ++ticket) {
            SiSale sale;
            sale.at = noonOf(day);
            sale.lines.push_back({productId, units, static_cast<std::int64_t>(units * unitPrice)});
            model.learn(sale);
        }
    }

    // One sale with one unit of each product.
    void sellTogether(std::int64_t day, const std::vector<std::string> &productIds)
    {
        SiSale sale;
        sale.at = noonOf(day);
        for (const std::string &productId : productIds) {
            sale.lines.push_back({productId, 1.0, 1000});
        }
        model.learn(sale);
    }

    void markSoldOut(const std::string &productId, std::int64_t day)
    {
        model.markStockout(productId, noonOf(day));
    }

    static SiInstant noonOf(std::int64_t day)
    {
        return SiInstant{std::chrono::sys_days{std::chrono::days{day}}} + std::chrono::hours{12};
    }

    const FixedOffsetZone zone{std::chrono::seconds{0}};
    DemandModel model{noonOf(today - 400), zone};
};
