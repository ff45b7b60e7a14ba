/*
 * Records sales at chosen local times and checks the figures the reports repository draws from
 * them: totals, profit, days, payment methods, departments, best sellers and slow movers. Products
 * are inserted straight into the catalogue, while sales and voids go in as events, so a report has
 * to join the two. Periods include their start and exclude their end, and voided sales do not
 * count.
 */
#include "data/reports/reports_repository.h"

#include "domain/base/errors.h"
#include "support/local_zone.h"
#include "support/sale_payloads.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>

namespace {

Timestamp local(const char *text)
{
    return Timestamp::parseIso(QString::fromLatin1(text));
}

class SalesReports : public ::testing::Test
{
protected:
    // Covers the cases the reports tell apart: two products in one department, one by weight, a
    // service without a department and a product whose department is only spaces.
    SalesReports()
    {
        product("p1", "750100", "Leche", "unit", "Lácteos");
        product("p2", "750200", "Queso", "kg", "Lácteos");
        product("p3", "750300", "Recarga", "service", nullptr);
        product("p4", "750400", "Jabón", "unit", "  ");
    }

    // A null department leaves its parameter unbound, which SQLite stores as NULL. A negative
    // stock writes no stock row at all, which differs from a stock of 0.
    void product(const char *id, const char *code, const char *description, const char *unit,
                 const char *department, int active = 1, double stock = -1)
    {
        SQLite::Statement insert(
            registerDb.db(), "INSERT INTO products (id, code, description, normalized_description, price, "
                             "cost, unit, department, active, updated_at) "
                             "VALUES (?, ?, ?, '', 0, 0, ?, ?, ?, '2025-01-01T00:00:00.000Z')");
        insert.bind(1, id);
        insert.bind(2, code);
        insert.bind(3, description);
        insert.bind(4, unit);
        if (department != nullptr) {
            insert.bind(5, department);
        }
        insert.bind(6, active);
        insert.exec();
        if (stock >= 0) {
            SQLite::Statement level(registerDb.db(),
                                    "INSERT INTO stock (product_id, quantity) VALUES (?, ?)");
            level.bind(1, id);
            level.bind(2, stock);
            level.exec();
        }
    }

    QString sale(const char *at, const Json &payload)
    {
        // The clock is set, not advanced, so sales may be recorded out of time order, and a void
        // takes the time of the sale recorded last.
        registerDb.clock.set(local(at));
        return registerDb.record(EventType::saleRecorded, payload).id();
    }

    void voidSale(const QString &saleId)
    {
        registerDb.record(EventType::saleVoided,
                          Json{{"saleEventId", saleId.toStdString()}, {"reason", "x"}});
    }

    // Declared first so that the zone is set up before the database and the reports are built.
    LocalZone zone{"America/Mexico_City"};
    TestRegisterDatabase registerDb;
    ReportsRepository reports{registerDb.database};
};

} // namespace

// A-1 falls exactly on the start and counts; A-3 falls exactly on the end and does not; A-4 is
// voided. That leaves 13850 + 300 = 14150 over two tickets, 7075 each.
TEST_F(SalesReports, countsTheSalesOfThePeriodByDayMethodDepartmentAndProduct)
{
    // 2 × 1000 (cost 600) with 100 off, plus 1.5 kg at 8000 (cost 5000); the sale was rounded −50.
    sale("2025-03-10T00:00:00",
         salePayload("A-1",
                     Json::array({saleLine("p1", "Leche entera", 2.0, 1000, 100, 600),
                                  saleLine("p2", "Queso", 1.5, 8000, 0, 5000)}),
                     Json::array({salePayment("cash", 10000), salePayment("card", 3850)}), 13850));
    sale("2025-03-11T23:59:00", salePayload("A-2", Json::array({saleLine("gone", "Viejo", 3.0, 100)}),
                                            Json::array({salePayment("card", 300)}), 300));
    sale("2025-03-12T00:00:00", salePayload("A-3", Json::array({saleLine("p1", "x", 9.0, 1000)}),
                                            Json::array({salePayment("cash", 9000)}), 9000));
    const QString voided =
        sale("2025-03-11T10:00:00", salePayload("A-4", Json::array({saleLine("p1", "x", 5.0, 1000)}),
                                                Json::array({salePayment("cash", 5000)}), 5000));
    voidSale(voided);

    const SalesReport report = reports.report(local("2025-03-10T00:00:00"), local("2025-03-12T00:00:00"), 10);

    EXPECT_EQ(report.total, 14150);
    EXPECT_EQ(report.tickets, 2);
    // Only A-1 has costs, 2 × 600 and 1.5 × 5000. The line without a cost counts as profit in
    // full.
    EXPECT_EQ(report.profit, 14150 - 1200 - 7500);
    EXPECT_EQ(report.averageTicket(), 7075);
    EXPECT_EQ(report.lastDay(), QDate(2025, 3, 11));
    ASSERT_EQ(report.daily.size(), 2u);
    EXPECT_EQ(report.daily[0].day, QDate(2025, 3, 10));
    EXPECT_EQ(report.daily[0].sales, 13850);
    EXPECT_EQ(report.daily[0].profit, 13850 - 8700);
    EXPECT_EQ(report.daily[1].tickets, 1);
    ASSERT_EQ(report.byMethod.size(), 2u);
    EXPECT_EQ(report.byMethod[0].method, QStringLiteral("cash"));
    EXPECT_EQ(report.byMethod[1].amount, 4150);
    ASSERT_EQ(report.byDepartment.size(), 2u);
    EXPECT_EQ(report.byDepartment[0].department, QStringLiteral("Lácteos"));
    // Departments add up the lines, 2 × 1000 - 100 = 1900 and 1.5 × 8000 = 12000, so the rounding
    // of -50 shows in the day's sales but not here.
    EXPECT_EQ(report.byDepartment[0].revenue, 1900 + 12000);
    EXPECT_EQ(report.byDepartment[0].profit, 700 + 4500);
    EXPECT_EQ(report.byDepartment[1].department, QStringLiteral("Sin departamento"));
    ASSERT_EQ(report.products.size(), 3u);
    // Products rank by quantity, 3, 2 and 1.5, not by revenue. One missing from the catalogue
    // shows its id as code and the description from the sale, while a known one uses the
    // catalogue's description, so "Leche entera" appears as "Leche".
    EXPECT_EQ(report.products[0].code, QStringLiteral("gone"));
    EXPECT_EQ(report.products[0].description, QStringLiteral("Viejo"));
    EXPECT_EQ(report.products[0].unit, QStringLiteral("unit"));
    EXPECT_EQ(report.products[1].code, QStringLiteral("750100"));
    EXPECT_EQ(report.products[1].description, QStringLiteral("Leche"));
    EXPECT_EQ(report.products[1].revenue, 1900);
    EXPECT_EQ(report.products[2].quantity, 1.5);
}

// A start at 15:00 still gives its whole day an entry, so the 10th, 11th and 12th appear. The
// limit of 0 empties the product lists although the catalogue has unsold products, and an average
// over no tickets is 0 instead of a division by zero.
TEST_F(SalesReports, anEmptyPeriodIsAllZerosWithItsDaysPrefilled)
{
    const SalesReport report = reports.report(local("2025-03-10T15:00:00"), local("2025-03-13T00:00:00"), 0);
    ASSERT_EQ(report.daily.size(), 3u);
    EXPECT_EQ(report.daily[2].day, QDate(2025, 3, 12));
    EXPECT_EQ(report.total, 0);
    EXPECT_EQ(report.averageTicket(), 0);
    EXPECT_TRUE(report.byMethod.empty());
    EXPECT_TRUE(report.products.empty());
    EXPECT_TRUE(report.slowMovers.empty());
}

// A payload lacking its amounts must stop the report, since counting it as 0 would give a total
// that looks valid.
TEST_F(SalesReports, aSaleWithoutItsTotalFailsTheReport)
{
    sale("2025-03-10T10:00:00", Json{{"receiptNumber", "A-1"}});
    EXPECT_THROW(reports.report(local("2025-03-10T00:00:00"), local("2025-03-11T00:00:00"), 0), TypeError);
}

// p1 sold within the period, p3 is a service and p7 is inactive, so none of them is listed. p5 has
// no sale; then come p4 from 2024, p2 from 3 March and p6 from 4 March. The voided sale of p4 must
// not renew its date.
TEST_F(SalesReports, slowMoversPutTheNeverSoldFirstThenTheLongestIdle)
{
    product("p5", "750500", "Atún", "unit", nullptr, 1, 2);
    product("p6", "750600", "Arroz", "unit", nullptr, 1, 9);
    product("p7", "750700", "Viejo", "unit", nullptr, 0, 50);
    sale("2024-03-01T10:00:00",
         salePayload("A-1", Json::array({saleLine("p4", "Jabón", 1.0, 100)}), Json::array(), 100));
    sale("2025-03-03T10:00:00",
         salePayload("A-2", Json::array({saleLine("p2", "Queso", 1.0, 100)}), Json::array(), 100));
    const QString voided =
        sale("2025-03-05T10:00:00",
             salePayload("A-3", Json::array({saleLine("p4", "Jabón", 1.0, 100)}), Json::array(), 100));
    voidSale(voided);
    // Escaped text makes this payload take the complete reading.
    sale("2025-03-04T10:00:00",
         salePayload("A-4", Json::array({saleLine("p6", "Arroz \"extra\"", 1.0, 100)}), Json::array(), 100));
    sale("2025-03-10T10:00:00",
         salePayload("A-5", Json::array({saleLine("p1", "Leche", 1.0, 100)}), Json::array(), 100));

    const SalesReport report = reports.report(local("2025-03-10T00:00:00"), local("2025-03-11T00:00:00"), 10);
    QStringList order;
    for (const SlowMover &mover : report.slowMovers) {
        order.append(mover.code);
    }
    EXPECT_EQ(order, QStringList({"750500", "750400", "750200", "750600"}));
    EXPECT_FALSE(report.slowMovers[0].lastSoldAt);
    EXPECT_EQ(report.slowMovers[1].lastSoldAt, local("2024-03-01T10:00:00"));
    EXPECT_EQ(report.slowMovers[3].stock, 9);
    EXPECT_EQ(reports.report(local("2025-03-10T00:00:00"), local("2025-03-11T00:00:00"), 2).slowMovers.size(),
              2u);
}

// More stock comes first: Cloro with 7, then Arena and Bolsa with 2 each, in order of description.
// The three without a stock row follow, again by description.
TEST_F(SalesReports, slowMoversNeverSoldGoByStockThenDescription)
{
    product("p5", "750500", "Bolsa", "unit", nullptr, 1, 2);
    product("p6", "750600", "Arena", "unit", nullptr, 1, 2);
    product("p8", "750800", "Cloro", "unit", nullptr, 1, 7);
    const SalesReport report = reports.report(local("2025-03-10T00:00:00"), local("2025-03-11T00:00:00"), 10);
    QStringList order;
    for (const SlowMover &mover : report.slowMovers) {
        order.append(mover.description);
    }
    EXPECT_EQ(order, QStringList({"Cloro", "Arena", "Bolsa", "Jabón", "Leche", "Queso"}));
}

// The week from the 10th is compared with the seven days from the 3rd: 800 to 1000 is a rise of 25
// percent.
TEST_F(SalesReports, comparesWithTheEqualPeriodBefore)
{
    sale("2025-03-05T10:00:00", salePayload("A-1", Json::array(), Json::array(), 800));
    sale("2025-03-12T10:00:00", salePayload("A-2", Json::array(), Json::array(), 1000));
    const ReportComparison comparison =
        reports.compare(local("2025-03-10T00:00:00"), local("2025-03-17T00:00:00"));
    EXPECT_EQ(comparison.previous.total, 800);
    EXPECT_EQ(comparison.previous.daily.size(), 7u);
    EXPECT_DOUBLE_EQ(*comparison.salesChange(), 25.0);
    // No percentage exists against 0, so the result is empty. With a negative base the divisor is
    // its absolute value: from -100 to -50 is +50, an improvement, where a signed divisor would
    // give -50.
    EXPECT_EQ(ReportComparison::change(5, 0), std::nullopt);
    EXPECT_DOUBLE_EQ(*ReportComparison::change(-50, -100), 50.0);
}

// 1000 / 3 rounds down to 333, and 1001 / 2 = 500.5 goes up to 501, where rounding half to even
// would give 500.
TEST(SalesReport, averageTicketRoundsHalfAwayFromZero)
{
    SalesReport report;
    report.total = 1000;
    report.tickets = 3;
    EXPECT_EQ(report.averageTicket(), 333);
    report.total = 1001;
    report.tickets = 2;
    EXPECT_EQ(report.averageTicket(), 501);
}

TEST_F(SalesReports, aBoundaryWithinOneMillisecondSplitsTheSalesByTheirTimes)
{
    // Stored as ".120Z" and ".120700Z": as text the earlier one sorts last.
    sale("2025-03-10T09:00:00.120", salePayload("A-1", Json::array({saleLine("p1", "x", 1.0, 100)}),
                                                Json::array({salePayment("cash", 100)}), 100));
    sale("2025-03-10T09:00:00.120700", salePayload("A-2", Json::array({saleLine("p1", "x", 3.0, 100)}),
                                                   Json::array({salePayment("cash", 300)}), 300));
    // Compared as text with ".120300Z", the ".120Z" sale would fall after the boundary and the two
    // totals would be 0 and 400. By time, each sale lands in exactly one period.
    const Timestamp between = local("2025-03-10T09:00:00.120300");

    EXPECT_EQ(reports.report(local("2025-03-10T00:00:00"), between, 0).total, 100);
    EXPECT_EQ(reports.report(between, local("2025-03-11T00:00:00"), 0).total, 300);
}
