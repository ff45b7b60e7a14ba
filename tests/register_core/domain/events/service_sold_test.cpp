/*
 * Checks the exact payload of a sold service, first with its optional parts and then without them.
 */
#include "domain/events/service_sold.h"

#include <gtest/gtest.h>

TEST(ServiceSold, writesEveryKeyInOrderAndLeavesOutAShiftAndCashMovementItHasNot)
{
    // No payment method is given here, yet the payload has "method":"cash", between the
    // authorisation code and the cash movement.
    ServiceSold sold{.operationId = QStringLiteral("op-1"),
                     .kind = QStringLiteral("topup"),
                     .shiftId = QStringLiteral("turno-1"),
                     .provider = QStringLiteral("telcel"),
                     .productCode = QStringLiteral("TEL20"),
                     .description = QStringLiteral("Recarga Telcel $20"),
                     .reference = QStringLiteral("5512345678"),
                     .amount = 2000,
                     .customerFee = 0,
                     .commission = 60,
                     .authorizationCode = QStringLiteral("A1"),
                     .cashMovementEventId = QStringLiteral("ev-9")};
    EXPECT_EQ(dumpJson(sold.toJson()),
              R"({"operationId":"op-1","kind":"topup","shiftId":"turno-1","provider":"telcel",)"
              R"("productCode":"TEL20","description":"Recarga Telcel $20","reference":"5512345678",)"
              R"("amount":2000,"customerFee":0,"commission":60,"authorizationCode":"A1","method":"cash",)"
              R"("cashMovementEventId":"ev-9"})");

    // The two optionals lose their keys when reset. The provider is plain text and its key stays:
    // once cleared, it is written as "unknown".
    sold.shiftId.reset();
    sold.cashMovementEventId.reset();
    sold.provider.clear();
    const Json bare = sold.toJson();
    EXPECT_FALSE(bare.contains("shiftId"));
    EXPECT_FALSE(bare.contains("cashMovementEventId"));
    EXPECT_EQ(bare.at("provider"), "unknown");
}
