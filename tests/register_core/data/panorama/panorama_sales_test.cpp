#include "data/panorama/panorama_sales.h"

#include "domain/base/errors.h"
#include "support/local_zone.h"
#include "support/test_register_database.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

class LocalPanoramaSales : public ::testing::Test
{
protected:
    QString recordSale(const char *when, qint64 total)
    {
        registerDb.clock.set(Timestamp::parseIso(QString::fromLatin1(when)));
        return registerDb.record(EventType::saleRecorded, Json{{"total", total}}).id();
    }

    // What the branch's other registers leave in the sales history.
    void otherRegister(const char *id, const char *type, const char *when, const std::string &payload)
    {
        SQLite::Statement insert(registerDb.db(), "INSERT INTO si_history (id, type, register_id, user_id, "
                                                  "occurred_at, payload) VALUES (?, ?, 'other', 'u', ?, ?)");
        insert.bind(1, id);
        insert.bind(2, type);
        insert.bind(3, when);
        insert.bind(4, payload);
        insert.exec();
    }

    std::vector<qint64> totals()
    {
        std::vector<qint64> kept;
        for (const PanoramaSale &sale : localPanoramaSales(
                 registerDb.db(), Timestamp::parseIso(QStringLiteral("2026-03-30T12:00:00Z")))) {
            kept.push_back(sale.total());
        }
        std::sort(kept.begin(), kept.end());
        return kept;
    }

    LocalZone zone{"America/Mexico_City"};
    TestRegisterDatabase registerDb;
};

} // namespace

TEST_F(LocalPanoramaSales, takesTheBranchsSalesOfOneHundredDaysOnceAndNoVoidedOne)
{
    recordSale("2026-03-30T10:00:00Z", 1); // ours, copied into the history too
    const QString voidedHere = recordSale("2026-03-29T10:00:00Z", 2);
    recordSale("2025-12-20T11:59:00Z", 4); // older than 100 days
    recordSale("2025-12-20T12:00:00Z", 8); // exactly 100 days
    otherRegister("B1", "sale.recorded", "2026-03-28T10:00:00.000Z", R"({"total":16})");
    otherRegister("B2", "sale.recorded", "2026-03-28T11:00:00.000Z", R"({"total":32})");
    otherRegister("B3", "sale.recorded", "2026-03-28T12:00:00.000Z", "not json");
    // voided on the other register: only its history knows
    otherRegister("V2", "sale.voided", "2026-03-28T13:00:00.000Z", R"({"saleEventId":"B2"})");
    registerDb.record(EventType::saleVoided,
                      Json{{"saleEventId", voidedHere.toStdString()}, {"reason", "x"}});

    EXPECT_EQ(totals(), (std::vector<qint64>{1, 8, 16}));
}

TEST(PanoramaServerSales, keepsWellFormedEntriesAndRejectsAnyOther)
{
    const Json good{{"id", "s1"}, {"occurredAt", "2026-03-30T10:00:00.000Z"}, {"payload", {{"total", 5}}}};
    const std::vector<PanoramaSale> sales = panoramaSalesFromServer({good});
    ASSERT_EQ(sales.size(), 1U);
    EXPECT_EQ(sales[0].total(), 5);
    EXPECT_EQ(sales[0].occurredAt, Timestamp::parseIso(QStringLiteral("2026-03-30T10:00:00Z")));

    struct Row
    {
        const char *name;
        Json entry;
    };
    const Row rows[] = {
        {"numeric id", Json{{"id", 1}, {"occurredAt", "2026-03-30T10:00:00Z"}, {"payload", Json::object()}}},
        {"no time", Json{{"id", "s"}, {"payload", Json::object()}}},
        {"bad time", Json{{"id", "s"}, {"occurredAt", "ayer"}, {"payload", Json::object()}}},
        {"payload list",
         Json{{"id", "s"}, {"occurredAt", "2026-03-30T10:00:00Z"}, {"payload", Json::array()}}},
        {"not a map", Json("venta")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(panoramaSalesFromServer({good, row.entry}), TypeError);
    }
}
