#pragma once

#include "data/intelligence/si_sale_payload.h"
#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "intelligence/si_calendar.h"
#include "intelligence/si_product.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cstdint>
#include <string>

// The shop the findings tests keep: six hours west of UTC, "today" the 30th of June 2026, its
// history written as another register of the branch writes it.
constexpr int shopOffsetHours = -6;

inline std::int64_t shopToday()
{
    return daysFromCivil(2026, 6, 30);
}

// Local day `day` (0 = today, −1 = yesterday) at `hour`:`minute`.
inline Timestamp shopTime(int day, int hour, int minute = 0)
{
    const std::int64_t minutes = (shopToday() + day) * 1440 + (hour - shopOffsetHours) * 60 + minute;
    return Timestamp::fromMicros(minutes * 60'000'000);
}

inline SiProduct shopProduct(const char *id, const char *description, const char *department,
                             std::int64_t price, std::int64_t cost, double stock)
{
    SiProduct product;
    product.id = id;
    product.description = description;
    product.department = department;
    product.price = price;
    product.cost = cost;
    product.stock = stock;
    return product;
}

// A sold line without discount; `promotion` names the offer that priced it.
inline Json shopSaleLine(const char *productId, double quantity, int unitPrice,
                         const char *promotion = nullptr)
{
    Json line{{"productId", productId}, {"quantity", quantity}, {"unitPrice", unitPrice}, {"discount", 0}};
    if (promotion != nullptr) {
        line["promotion"] = promotion;
    }
    return line;
}

inline void addShopHistory(SQLite::Database &connection, const std::string &id, const char *type,
                           Timestamp at, const Json &payload)
{
    SQLite::Statement insert(connection,
                             "INSERT INTO si_history (id, type, register_id, user_id, occurred_at,"
                             " payload) VALUES (?, ?, 'register-2', 'user', ?, ?)");
    insert.bind(1, id);
    insert.bind(2, type);
    insert.bind(3, at.toIso().toStdString());
    insert.bind(4, payload.dump());
    insert.exec();
}
