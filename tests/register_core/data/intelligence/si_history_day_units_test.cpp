#include "data/intelligence/si_history_day_units.h"

#include "data/database/sale_product_days.h"
#include "data/intelligence/si_sale_payload.h"
#include "register_core/data/intelligence/si_findings_shop.h"
#include "support/test_register_database.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

using namespace std::chrono_literals;

// -6 h until `change`, -5 h from it: a move of the clocks inside the days read.
class MovingZone final : public LocalTimeZone
{
public:
    explicit MovingZone(SiInstant change)
        : _change(change)
    {
    }
    std::chrono::seconds utcOffsetAt(SiInstant instant) const override
    {
        return instant < _change ? -6h : -5h;
    }

private:
    SiInstant _change;
};

struct DaySale
{
    std::string id;
    Timestamp at;
    std::vector<std::pair<std::string, double>> lines;
};

constexpr int dayCount = 10;

// Two weeks of sales before noon of the shop's today, at half past hours that fall on both sides of
// the local midnight of every zone below, of three products in quarters and halves.
class HistoryDayUnitsTest : public ::testing::Test
{
protected:
    HistoryDayUnitsTest()
    {
        db.clock.set(shopTime(0, 12));
        const int hours[] = {0, 3, 4, 5, 6, 11, 17, 18, 23};
        const char *products[] = {"a", "b", "c"};
        const double quantities[] = {1.0, 2.5, 0.25};
        SQLite::Transaction writing(db.db());
        int count = 0;
        for (int day = -13; day <= 0; ++day) {
            for (const int hour : hours) {
                const Timestamp at =
                    Timestamp::fromMicros(((shopToday() + day) * 1440 + hour * 60 + 30) * 60'000'000LL);
                if (at.micros() > db.clock.now().micros()) {
                    continue;
                }
                ++count;
                sell({"s" + std::to_string(count),
                      at,
                      {{products[count % 3], quantities[count % 3]},
                       {products[(count + 1) % 3], quantities[(count * 7) % 3]}}});
            }
        }
        writing.commit();
    }

    void sell(DaySale sale)
    {
        Json lines = Json::array();
        for (const auto &[product, quantity] : sale.lines) {
            lines.push_back(shopSaleLine(product.c_str(), quantity, 1000));
        }
        addShopHistory(db.db(), sale.id, "sale.recorded", sale.at, Json{{"lines", lines}});
        sales[sale.id] = std::move(sale);
    }

    void voidSale(const std::string &id)
    {
        addShopHistory(db.db(), "void-" + id, "sale.voided", db.clock.now().plusDays(-1),
                       Json{{"saleEventId", id}});
        sales.erase(id);
    }

    // What reading every kept sale's lines one by one through the zone gives.
    std::map<std::string, std::vector<double>> expected(const LocalTimeZone &zone, std::int64_t first) const
    {
        std::map<std::string, std::vector<double>> units;
        for (const auto &[id, sale] : sales) {
            const std::int64_t index = readLocal(siInstantOf(sale.at), zone).day - first;
            if (index < 0 || index >= dayCount) {
                continue;
            }
            for (const auto &[product, quantity] : sale.lines) {
                std::vector<double> &perDay = units[product];
                perDay.resize(dayCount, 0.0);
                perDay[static_cast<std::size_t>(index)] += quantity;
            }
        }
        return units;
    }

    // Read at once, or `sliceDays` UTC days at a time.
    std::map<std::string, std::vector<double>> read(const LocalTimeZone &zone, std::int64_t first,
                                                    int sliceDays = 0)
    {
        SiUnitsPerDay units;
        if (sliceDays == 0) {
            units = siHistoryDayUnits(db.db(), zone, siInstantOf(db.clock.now()), first, dayCount);
        } else {
            SiHistoryDayReading reading(db.db(), zone, siInstantOf(db.clock.now()), first, dayCount);
            while (reading.readNext(db.db(), sliceDays)) {
            }
            units = reading.take();
        }
        std::map<std::string, std::vector<double>> ordered;
        for (const auto &[product, perDay] : units) {
            // A product may stand with zeros only; reading line by line leaves it out.
            if (std::any_of(perDay.begin(), perDay.end(), [](double value) { return value != 0.0; })) {
                ordered[product] = perDay;
            }
        }
        return ordered;
    }

    std::string summaryRows()
    {
        std::string rows;
        SQLite::Statement query(db.db(),
                                "SELECT * FROM sale_product_days WHERE units != 0 ORDER BY day, product_id");
        while (query.executeStep()) {
            for (int column = 0; column < query.getColumnCount(); ++column) {
                rows += query.getColumn(column).getString() + "|";
            }
            rows += "\n";
        }
        return rows;
    }

    TestRegisterDatabase db;
    std::map<std::string, DaySale> sales;
};

} // namespace

TEST_F(HistoryDayUnitsTest, eachLocalDayHoldsWhatItsSalesSoldInEveryZoneAndNoVoidedOrRemovedSale)
{
    voidSale("s50");
    voidSale("s77");
    db.db().exec("DELETE FROM si_history WHERE id = 's61'");
    sales.erase("s61");
    // A payload written again counts as it now reads.
    db.db().exec(
        R"(UPDATE si_history SET payload = '{"lines": [{"productId": "c", "quantity": 4}]}' WHERE id = 's40')");
    sales["s40"].lines = {{"c", 4.0}};

    struct Row
    {
        const char *name;
        std::shared_ptr<const LocalTimeZone> zone;
    };
    const SiInstant change{std::chrono::days{shopToday() - 5} + 8h};
    const Row rows[] = {
        {"six hours behind", std::make_shared<FixedOffsetZone>(-6h)},
        {"nine hours ahead", std::make_shared<FixedOffsetZone>(9h)},
        {"UTC", std::make_shared<FixedOffsetZone>(0h)},
        {"half an hour off the hour", std::make_shared<FixedOffsetZone>(5h + 30min)},
        {"the clocks move within the days", std::make_shared<MovingZone>(change)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::int64_t first = readLocal(siInstantOf(db.clock.now()), *row.zone).day - dayCount;
        const std::map<std::string, std::vector<double>> wanted = expected(*row.zone, first);
        ASSERT_EQ(wanted.size(), 3u);
        EXPECT_EQ(read(*row.zone, first), wanted);
        // In slices whose edges fall inside runs of days read alike and between them.
        for (const int sliceDays : {1, 3}) {
            EXPECT_EQ(read(*row.zone, first, sliceDays), wanted) << sliceDays << " days at a time";
        }
    }
}

TEST_F(HistoryDayUnitsTest, theSummaryFollowsItsLinesAndIsFilledAgainWhenItsTriggersWent)
{
    const std::string kept = summaryRows();
    ASSERT_FALSE(kept.empty());

    // A line written again over an equal key counts once, with its new figures.
    db.db().exec(
        "INSERT OR REPLACE INTO sale_line_summaries SELECT sort_time, id, source, line, 'd', description,"
        " 7, amount FROM sale_line_summaries WHERE id = 's80' AND line = 0");
    const FixedOffsetZone zone(-6h);
    const std::int64_t first = readLocal(siInstantOf(db.clock.now()), zone).day - dayCount;
    const std::vector<std::pair<std::string, double>> before = sales["s80"].lines;
    sales["s80"].lines = {{"d", 7.0}, before[1]};
    const auto units = read(zone, first);
    EXPECT_EQ(units, expected(zone, first));
    EXPECT_EQ(units.count("d"), 1u);
    sales["s80"].lines = before;
    db.db().exec("UPDATE si_history SET payload = payload WHERE id = 's80'");
    EXPECT_EQ(summaryRows(), kept);

    // A per-line summary made anew takes this one's triggers with it: the next opening fills it again.
    for (const char *change : {"in", "out", "replaced"}) {
        db.db().exec(std::string("DROP TRIGGER sale_product_days_") + change);
    }
    db.db().exec("DELETE FROM sale_product_days");
    migrateSaleProductDays(db.db());
    EXPECT_EQ(summaryRows(), kept);
    // And a register from before it had one fills it from the lines.
    db.db().exec("DROP TABLE sale_product_days");
    migrateSaleProductDays(db.db());
    EXPECT_EQ(summaryRows(), kept);
    sell({"late", db.clock.now().plusDays(-2), {{"a", 3.0}}});
    EXPECT_EQ(read(zone, first), expected(zone, first));
}
