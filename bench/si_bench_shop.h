// The synthetic shop the sales-intelligence benchmarks share: its product ids, its fixed "now" and
// clock, tickets drawn mostly from the popular tenth of the catalogue, and months of such tickets
// written into the history the store reads.
#pragma once

#include "data/intelligence/sales_intelligence_store.h"
#include "domain/base/clock.h"
#include "domain/base/json.h"
#include "domain/base/timestamp.h"

#include <QDate>
#include <QDateTime>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cstdio>
#include <random>
#include <string>

// Product `number`'s id, a ULID-shaped text as the register's are; `series` tells two catalogues
// apart.
inline std::string siBenchProductId(int number, char series = 'R')
{
    char text[32];
    std::snprintf(text, sizeof text, "01JQ8Z3K5V7B9N2M4P6%c%06d", series, number);
    return text;
}

// A product of a catalogue of `catalogue`: three tickets in four reach for its popular tenth.
inline int siBenchProductNumber(std::mt19937 &random, int catalogue)
{
    std::uniform_int_distribution<int> popular(0, catalogue / 10 - 1);
    std::uniform_int_distribution<int> any(0, catalogue - 1);
    return random() % 4 == 0 ? any(random) : popular(random);
}

inline Timestamp siBenchNow()
{
    return Timestamp::parseIso(QStringLiteral("2026-12-15T18:00:00.000Z"));
}

class SiBenchClock final : public Clock
{
public:
    explicit SiBenchClock(Timestamp now = siBenchNow())
        : _now(now)
    {
    }
    Timestamp now() const override { return _now; }

private:
    Timestamp _now;
};

// `days` days up to `now` of `salesPerDay` recorded sales, evenly spaced, of one to eight lines of
// products of `catalogue` (ids of `series`); `line(id, number, sale)` writes the line of product
// `number` in sale `sale`. Runs inside the caller's transaction.
template <typename Line>
void siBenchFillSales(SQLite::Database &connection, std::mt19937 &random, Timestamp now, int days,
                      int salesPerDay, int catalogue, char series, Line line)
{
    SQLite::Statement history(connection,
                              "INSERT INTO si_history (id, type, register_id, user_id, occurred_at,"
                              " payload) VALUES (?, 'sale.recorded', 'r2', 'u1', ?, ?)");
    const qint64 span = qint64{days} * 86400 * 1000000;
    const int sales = days * salesPerDay;
    for (int sale = 0; sale < sales; ++sale) {
        Json lines = Json::array();
        for (int count = 1 + static_cast<int>(random() % 8); count > 0; --count) {
            const int number = siBenchProductNumber(random, catalogue);
            lines.push_back(line(siBenchProductId(number, series), number, sale));
        }
        history.bind(1, "sale" + std::to_string(sale));
        history.bind(2, now.plusMicros(-span + span / sales * sale).toIso().toStdString());
        history.bind(3, Json{{"lines", std::move(lines)}}.dump());
        history.exec();
        history.reset();
    }
}

// The network shop: 400 days up to `now` of 700 sales of one to eight products, hot days selling
// more cold drinks; a catalogue of 3,000 priced products (ids of series 'S') in stock; two years of
// weather with a hot day forecast, the zone's prices for every product and 2,000 missing codes.
inline void siBenchFillNetworkShop(SQLite::Database &connection, Timestamp now)
{
    constexpr int catalogue = 3000;
    constexpr int salesPerDay = 700;
    std::mt19937 random(7);
    SQLite::Transaction transaction(connection);
    siBenchFillSales(connection, random, now, SalesIntelligenceStore::historyDays, salesPerDay, catalogue,
                     'S', [](const std::string &id, int number, int sale) {
                         const bool hot = sale / salesPerDay % 9 == 4;
                         return Json{{"productId", id},
                                     {"quantity", 1 + number % 3 + (hot && number % 5 == 0 ? 2 : 0)},
                                     {"unitPrice", 500 + number % 40 * 250}};
                     });
    Json prices = Json::object();
    for (int number = 0; number < catalogue; ++number) {
        const std::int64_t price = 500 + number % 40 * 250;
        const std::string id = siBenchProductId(number, 'S');
        SQLite::Statement product(connection,
                                  "INSERT INTO products (id, code, description, normalized_description,"
                                  " price, cost, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
        product.bind(1, id);
        product.bind(2, std::to_string(number));
        product.bind(3, "Producto " + std::to_string(number));
        product.bind(4, "producto " + std::to_string(number));
        product.bind(5, price);
        product.bind(6, price * 7 / 10);
        product.bind(7, now.toIso().toStdString());
        product.exec();
        SQLite::Statement stock(connection, "INSERT INTO stock (product_id, quantity) VALUES (?, 3)");
        stock.bind(1, id);
        stock.exec();
        prices[id] = {
            {"median", price * 13 / 10}, {"p25", price * 12 / 10}, {"p75", price * 14 / 10}, {"stores", 6}};
    }
    Json missing = Json::array();
    for (int code = 0; code < 2000; ++code) {
        missing.push_back({{"code", "75" + std::to_string(code)}, {"median", 1500}, {"stores", code % 30}});
    }
    Json weather = Json::array();
    for (int day = -730; day <= 2; ++day) {
        const QDate date = now.toDateTime().toUTC().date().addDays(day);
        const bool hot = (day + 10000) % 9 == 4;
        weather.push_back({{"day", date.toString(Qt::ISODate).toStdString()},
                           {"tmax", day == 1 ? 38.0 : (hot ? 34.0 : 28.0)},
                           {"rainMm", 0},
                           {"forecast", day >= 0}});
    }
    SQLite::Statement zone(connection, "INSERT OR REPLACE INTO si_state (key, json) VALUES ('zone', ?)");
    zone.bind(
        1, Json{{"place", "Centro"}, {"prices", prices}, {"missing", missing}, {"weather", weather}}.dump());
    zone.exec();
    transaction.commit();
}
