#include "data/intelligence/si_window_sales.h"

#include "register_core/data/intelligence/si_shop_history.h"

#include <sqlite3.h>

namespace {

constexpr const char *salesSpanFrom = "2026-11-01T06:00:00.000Z";
constexpr const char *salesSpanTo = "2026-11-11T06:00:00.000Z";

// Sales on the moments where pieces of a day, two or four days start, several sharing one moment and
// two lines of one product in one sale; days with none; three sales within one millisecond; voids
// inside the span, after it and before it.
class SiSalesSpanTest : public SiShopHistory
{
protected:
    SiSalesSpanTest()
    {
        const std::string before = sale("2026-10-31T06:00:00.000Z", {{"a", 1}});
        voidSale(before, "2026-10-31T07:00:00.000Z");
        sale("2026-11-01T06:00:00.000Z", {{"a", 2}, {"b", 1}});
        sale("2026-11-02T06:00:00.000Z", {{"a", 1}});
        sale("2026-11-02T06:00:00.000Z", {{"b", 2}, {"a", 3}, {"b", 1}});
        addHistory("promoted", "sale.recorded", "2026-11-02T06:00:00.000Z",
                   Json{{"lines", Json::array({{{"productId", "c"}, {"quantity", 5}, {"promotion", "x"}}})}});
        sale("2026-11-05T06:00:00.000Z", {{"a", 1}});
        voidSale(sale("2026-11-05T06:00:00.000Z", {{"c", 2}}), "2026-11-06T06:00:00.000Z");
        // Their texts sort ".000300Z", ".000700Z", ".000800Z", ".000Z": before the millisecond's own.
        sale("2026-11-09T12:00:00.000300Z", {{"a", 1}});
        sale("2026-11-09T12:00:00.000700Z", {{"b", 1}});
        sale("2026-11-09T12:00:00.000800Z", {{"c", 1}});
        voidSale(sale("2026-11-10T23:59:59.999Z", {{"a", 4}}), "2026-11-20T06:00:00.000Z");
        sale(salesSpanTo, {{"a", 10}});
    }

    std::string sale(const char *when, std::initializer_list<std::pair<const char *, double>> lines)
    {
        Json items = Json::array();
        for (const auto &[productId, quantity] : lines) {
            items.push_back({{"productId", productId}, {"quantity", quantity}, {"unitPrice", 1000}});
        }
        const std::string id = "venta-" + std::to_string(++_made);
        addHistory(id, "sale.recorded", when, Json{{"lines", items}});
        return id;
    }

private:
    int _made = 0;
};

} // namespace

TEST_F(SiSalesSpanTest, aSpanReadInPiecesHoldsWhatOneReadAtOnceDoes)
{
    struct Row
    {
        const char *name;
        const char *from;
        const char *to;
        // Read up to each in turn, then the rest `days` at a time.
        std::vector<const char *> cuts;
        int days;
        double unitsOfA;
    };
    const Row rows[] = {
        {"a day at a time, some days without a sale", salesSpanFrom, salesSpanTo, {}, 1, 8},
        {"two days at a time", salesSpanFrom, salesSpanTo, {}, 2, 8},
        {"four days at a time", salesSpanFrom, salesSpanTo, {}, 4, 8},
        {"cut on moments several sales share",
         salesSpanFrom,
         salesSpanTo,
         {"2026-11-02T06:00:00.000Z", "2026-11-05T06:00:00.000Z"},
         30,
         8},
        {"cuts behind what was read and past the end",
         salesSpanFrom,
         salesSpanTo,
         {"2026-11-03T00:00:00.000Z", "2026-11-02T00:00:00.000Z", "2026-12-01T00:00:00.000Z"},
         1,
         8},
        {"a cut in the millisecond the span ends in",
         salesSpanFrom,
         "2026-11-09T12:00:00.000700Z",
         {"2026-11-09T12:00:00.000Z"},
         1,
         8},
        {"a cut in the millisecond the span starts in",
         "2026-11-09T12:00:00.000Z",
         salesSpanTo,
         {"2026-11-09T12:00:00.000500Z"},
         1,
         0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SiSalesSpan atOnce(connection(), at(row.from), at(row.to));
        ASSERT_TRUE(atOnce.isRead());
        EXPECT_DOUBLE_EQ(atOnce.window(at(row.from), at(row.to)).unitsOf("a"), row.unitsOfA);

        SiSalesSpan inPieces(at(row.from), at(row.to));
        for (const char *cut : row.cuts) {
            inPieces.readUntil(connection(), at(cut));
        }
        int pieces = 0;
        while (inPieces.readNext(connection(), row.days)) {
            ASSERT_LT(++pieces, 20);
        }
        EXPECT_TRUE(inPieces.isRead());
        EXPECT_TRUE(inPieces == atOnce);
    }
}

TEST_F(SiSalesSpanTest, aPieceThatFailsLeavesTheSpanAsItWas)
{
    const SiSalesSpan atOnce(connection(), at(salesSpanFrom), at(salesSpanTo));
    sqlite3 *handle = connection().getHandle();
    // SQLite stops the reading after so many of its steps: in the voids, before the first line, between
    // two, or never; in the first piece, or in the second.
    for (const bool first : {true, false}) {
        for (const int steps : {1, 40, 150, 400, 100000}) {
            SCOPED_TRACE(testing::Message() << (first ? "first piece, " : "second piece, ") << steps);
            SiSalesSpan span(at(salesSpanFrom), at(salesSpanTo));
            if (!first) {
                span.readUntil(connection(), at("2026-11-02T00:00:00.000Z"));
            }
            const SiSalesSpan before = span;
            int left = steps;
            sqlite3_progress_handler(
                handle, 1, [](void *count) { return --*static_cast<int *>(count) < 0 ? 1 : 0; }, &left);
            bool failed = false;
            try {
                span.readUntil(connection(), at("2026-11-06T00:00:00.000Z"));
            } catch (const SQLite::Exception &) {
                failed = true;
            }
            sqlite3_progress_handler(handle, 0, nullptr, nullptr);
            EXPECT_EQ(failed, steps < 100000);
            if (failed) {
                EXPECT_TRUE(span == before);
            }
            while (span.readNext(connection(), 3)) {
            }
            EXPECT_TRUE(span == atOnce);
        }
    }
}
