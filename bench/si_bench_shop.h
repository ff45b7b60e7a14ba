// The synthetic shop the sales-intelligence benchmarks share: its product ids, its fixed "now" and
// clock, tickets drawn mostly from the popular tenth of the catalogue, and months of such tickets
// written into the history the store reads.
#pragma once

#include "domain/base/clock.h"
#include "domain/base/json.h"
#include "domain/base/timestamp.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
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
