/*
 * Checks what the drawer repository keeps and derives: the known balance, the checks of a shift,
 * the current pause and the charges made by other cashiers. The first three are written and read
 * through the repository itself, while charges are worked out from recorded sale events, which the
 * fixture's sale helper supplies. Repository and events share one database and one clock, so the
 * tests move that clock to put facts in order.
 */
#include "data/drawer/drawer_repository.h"

#include "support/test_register_database.h"

#include <gtest/gtest.h>

namespace {

class Drawer : public ::testing::Test
{
protected:
    // A null cashier id or name leaves the key out of the payload, which is different from sending
    // it empty.
    void sale(const char *cashierId, const char *shiftId, const Json &payments,
              const char *cashierName = "Beto")
    {
        Json payload{{"shiftId", shiftId}, {"payments", payments}};
        if (cashierId) {
            payload["cashierId"] = cashierId;
        }
        if (cashierName) {
            payload["cashierName"] = cashierName;
        }
        registerDb.record(EventType::saleRecorded, payload);
        // Moving on after each sale gives every sale its own time and makes a following now()
        // later than the sale just recorded.
        registerDb.clock.advanceSeconds(1);
    }

    TestRegisterDatabase registerDb;
    DrawerRepository drawer{registerDb.database, registerDb.clock};
};

TEST_F(Drawer, balanceIsReplacedWholeAtEachClose)
{
    // Before the first close the balance is unknown, which is not the same as an empty map.
    EXPECT_EQ(drawer.knownBalance(), std::nullopt);

    drawer.setBalance({{QStringLiteral("MXN"), 50000}, {QStringLiteral("USD"), 2000}}, QStringLiteral("Ana"));
    EXPECT_EQ(drawer.knownBalance(),
              (std::map<QString, qint64>{{QStringLiteral("MXN"), 50000}, {QStringLiteral("USD"), 2000}}));

    // USD is not in the new map and disappears instead of keeping its 2000. The negative amount is
    // stored as 0.
    drawer.setBalance({{QStringLiteral("MXN"), -300}}, QStringLiteral("Ana"));
    EXPECT_EQ(drawer.knownBalance(), (std::map<QString, qint64>{{QStringLiteral("MXN"), 0}}));
}

TEST_F(Drawer, checksComeBackInTimeOrderPerShift)
{
    EXPECT_TRUE(drawer.checks(QStringLiteral("s1")).empty());
    drawer.recordCheck(QStringLiteral("Ana"), 10000, 10500, QStringLiteral("s1"));
    registerDb.clock.advanceSeconds(60);
    drawer.recordCheck(QStringLiteral("Beto"), 20000, 20000, QStringLiteral("s1"));
    drawer.recordCheck(QStringLiteral("Ana"), 1, 1, QStringLiteral("s2"));

    const std::vector<DrawerCheck> checks = drawer.checks(QStringLiteral("s1"));
    ASSERT_EQ(checks.size(), 2u);
    // The first check was made 60 seconds before the present time. The one of shift s2 is left
    // out.
    EXPECT_EQ(checks[0],
              (DrawerCheck{registerDb.clock.now().plusSeconds(-60), QStringLiteral("Ana"), 10000, 10500}));
    EXPECT_EQ(checks[1].by, QStringLiteral("Beto"));
}

TEST_F(Drawer, aSecondPauseReplacesTheFirst)
{
    drawer.pause(QStringLiteral("c1"), QStringLiteral("Ana"), QStringLiteral("s1"));
    registerDb.clock.advanceSeconds(30);
    // A pause without a shift is accepted, and the single row below shows that it overwrote the
    // first.
    drawer.pause(QStringLiteral("c2"), QStringLiteral("Beto"), std::nullopt);

    EXPECT_EQ(drawer.readPause(),
              (RegisterPause{QStringLiteral("c2"), QStringLiteral("Beto"), registerDb.clock.now()}));
    EXPECT_EQ(registerDb.scalar("SELECT COUNT(*) FROM register_pause"), 1);
    drawer.resume();
    EXPECT_EQ(drawer.readPause(), std::nullopt);
}

// Own sales, sales on another shift, sales without a cashier id and sales before the pause are all
// left out. One sale is planted for each case.
TEST_F(Drawer, chargesByOthersCountOnlyOtherCashiersOnTheShiftSinceThePause)
{
    sale("c2", "s1", Json::array({Json{{"method", "cash"}, {"amount", 99}}})); // before the pause
    const Timestamp since = registerDb.clock.now();
    sale("c1", "s1", Json::array({Json{{"method", "cash"}, {"amount", 1000}}}));
    sale("c2", "s2", Json::array({Json{{"method", "cash"}, {"amount", 1000}}}));
    sale(nullptr, "s1", Json::array({Json{{"method", "cash"}, {"amount", 1000}}}));
    sale("c2", "s1",
         Json::array(
             {Json{{"method", "cash"}, {"amount", 10000}}, Json{{"method", "card"}, {"amount", 5000}}}));
    sale("c3", "s1", Json::array({Json{{"amount", 700.9}}}), nullptr);
    sale("c2", "s1",
         Json::array(
             {Json{{"method", "cash"}, {"amount", 2000}, {"currency", "USD"}}, Json{{"method", "cash"}}}),
         "Beto B.");

    const std::vector<ChargeByOther> charges =
        drawer.chargesByOthers(QStringLiteral("c1"), QStringLiteral("s1"), since);

    EXPECT_EQ(charges, (std::vector<ChargeByOther>{{QStringLiteral("Beto B."), 2, 10000, 7000},
                                                   {QStringLiteral("Otra persona"), 1, 700, 0}}));
}

TEST_F(Drawer, aPaymentReadsItsMethodAndCurrencyByTheSaleRule)
{
    const Timestamp since = registerDb.clock.now();
    // A method of another type is an unknown method, not cash; a null currency names none.
    sale("c2", "s1",
         Json::array({Json{{"method", 7}, {"amount", 300}},
                      Json{{"method", "cash"}, {"currency", nullptr}, {"amount", 200}}}));

    // Both payments belong to one sale, so the count is 1: 300 falls outside cash and 200 counts
    // as cash.
    EXPECT_EQ(drawer.chargesByOthers(QStringLiteral("c1"), QStringLiteral("s1"), since),
              (std::vector<ChargeByOther>{{QStringLiteral("Beto"), 1, 200, 300}}));
}

} // namespace
