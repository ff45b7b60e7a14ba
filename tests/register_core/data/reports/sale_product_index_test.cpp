/*
 * Checks the table that pairs products with the sales they appear in, and the table of each
 * product's latest sale kept beside it. Sales are recorded as events through the test register,
 * and the tests then read the tables with plain SQL. One test fills the pairs from sales already
 * stored and then adds and purges one; the other rewrites and purges events and expects the latest
 * dates to follow.
 */
#include "data/reports/sale_product_index.h"

#include "support/sale_payloads.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>

namespace {

class SaleProductIndex : public ::testing::Test
{
protected:
    // Returns the event's id, which a test needs to rewrite or purge that same event later. The
    // event takes its time from registerDb.clock, so the clock must be set first when the date
    // matters.
    QString sale(const char *receipt, Json lines)
    {
        return registerDb
            .record(EventType::saleRecorded, salePayload(receipt, std::move(lines), Json::array(), 100))
            .id();
    }

    // "product@receipt" for every pair, in a stable order.
    QStringList pairs()
    {
        // ORDER BY 2, 1 sorts by receipt number and then by product, so p2@A-1 comes before
        // p3@A-3.
        SQLite::Statement rows(
            registerDb.db(),
            "SELECT p.product_id, json_extract(e.payload, '$.receiptNumber') FROM sale_products "
            "AS p JOIN events AS e ON e.id = p.sale_event_id ORDER BY 2, 1");
        QStringList found;
        while (rows.executeStep()) {
            found.append(QStringLiteral("%1@%2").arg(QString::fromStdString(rows.getColumn(0).getString()),
                                                     QString::fromStdString(rows.getColumn(1).getString())));
        }
        return found;
    }

    TestRegisterDatabase registerDb;
};

} // namespace

TEST_F(SaleProductIndex, fillsTheSalesRecordedBeforeItOnlyOnceThenFollowsTheLog)
{
    // p1 is on two lines yet gives one pair, and the line that is a bare string is passed over
    // without stopping the fill.
    sale("A-1", Json::array({saleLine("p1", "Leche", 1.0, 100), saleLine("p2", "Pan", 1.0, 100),
                             saleLine("p1", "Leche", 2.0, 100), Json("no es un renglón")}));
    // A line without a productId gives no pair, so A-2 is absent from the lists below.
    sale("A-2", Json::array({Json{{"description", "Sin producto"}}}));

    ensureSaleProductIndex(registerDb.db());
    EXPECT_EQ(pairs(), QStringList({"p1@A-1", "p2@A-1"}));

    // A second start must not parse the stored sales again: a pair removed stays removed.
    registerDb.db().exec("DELETE FROM sale_products WHERE product_id = 'p2'");
    ensureSaleProductIndex(registerDb.db());
    EXPECT_EQ(pairs(), QStringList({"p1@A-1"}));

    // Recorded after the fill, so its pair must appear with no further ensureSaleProductIndex
    // call, and go again once the event row is deleted.
    const QString later = sale("A-3", Json::array({saleLine("p3", "Queso", 1.0, 100)}));
    EXPECT_EQ(pairs(), QStringList({"p1@A-1", "p3@A-3"}));
    SQLite::Statement purge(registerDb.db(), "DELETE FROM events WHERE id = ?");
    purge.bind(1, later.toStdString());
    purge.exec();
    EXPECT_EQ(pairs(), QStringList({"p1@A-1"}));
}

// Each product's latest sale, kept for the slow movers, is the latest of its pairs after every
// change of the pairs: a newer sale, its payload rewritten without the product, its event purged.
TEST_F(SaleProductIndex, keepsEachProductsLatestSaleAsThePairsChange)
{
    // Reads the kept table and works the same answer out afresh from the pairs, so each call
    // checks the upkeep as well as the dates. The times are UTC text of one fixed width, so max()
    // on the text gives the latest.
    const auto latest = [this] {
        QStringList kept;
        SQLite::Statement rows(registerDb.db(), "SELECT product_id, occurred_at FROM sale_product_last_sales "
                                                "ORDER BY product_id");
        while (rows.executeStep()) {
            kept.append(
                QString::fromStdString(rows.getColumn(0).getString() + "@" + rows.getColumn(1).getString()));
        }
        QStringList fresh;
        SQLite::Statement pairs(registerDb.db(),
                                "SELECT product_id, max(occurred_at) FROM sale_products GROUP BY product_id");
        while (pairs.executeStep()) {
            fresh.append(QString::fromStdString(pairs.getColumn(0).getString() + "@"
                                                + pairs.getColumn(1).getString()));
        }
        EXPECT_EQ(kept, fresh);
        return kept;
    };
    // A day between sales lets a date name its sale: 1 March is A-1, 2 March is A-2 and 3 March is
    // A-3.
    registerDb.clock.set(Timestamp::parseIso(QStringLiteral("2026-03-01T10:00:00Z")));
    sale("A-1", Json::array({saleLine("p1", "Leche", 1.0, 100), saleLine("p2", "Pan", 1.0, 100)}));
    registerDb.clock.set(Timestamp::parseIso(QStringLiteral("2026-03-02T10:00:00Z")));
    const QString second = sale("A-2", Json::array({saleLine("p1", "Leche", 1.0, 100)}));
    registerDb.clock.set(Timestamp::parseIso(QStringLiteral("2026-03-03T10:00:00Z")));
    const QString third = sale("A-3", Json::array({saleLine("p1", "Leche", 1.0, 100)}));
    EXPECT_EQ(latest(), QStringList({"p1@2026-03-03T10:00:00.000Z", "p2@2026-03-01T10:00:00.000Z"}));

    // A-3 keeps its id and time but now sells p2 instead of p1. So p1 falls back to A-2 on 2
    // March, while p2 moves forward from 1 to 3 March.
    SQLite::Statement rewrite(registerDb.db(), "UPDATE events SET payload = ? WHERE id = ?");
    rewrite.bind(
        1, dumpJson(salePayload("A-3", Json::array({saleLine("p2", "Pan", 1.0, 100)}), Json::array(), 100)));
    rewrite.bind(2, third.toStdString());
    rewrite.exec();
    EXPECT_EQ(latest(), QStringList({"p1@2026-03-02T10:00:00.000Z", "p2@2026-03-03T10:00:00.000Z"}));

    // With A-2 gone and A-3 no longer selling p1, the latest sale of p1 falls back once more, to
    // A-1.
    SQLite::Statement purge(registerDb.db(), "DELETE FROM events WHERE id = ?");
    purge.bind(1, second.toStdString());
    purge.exec();
    EXPECT_EQ(latest(), QStringList({"p1@2026-03-01T10:00:00.000Z", "p2@2026-03-03T10:00:00.000Z"}));
}
