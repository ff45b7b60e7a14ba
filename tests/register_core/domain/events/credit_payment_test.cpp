/*
 * Checks the payload of a customer's payment on credit, written by creditPaymentPayload and read
 * by CreditPaymentReading. Allocations say which sales the money settles. Reading drops what it
 * cannot use, while requiredCustomerId is the strict way to ask for the customer and throws
 * TypeError without one.
 */
#include "domain/events/credit_payment.h"

#include "domain/base/errors.h"

#include <gtest/gtest.h>

TEST(CreditPayment, writesItsKeysInOrder)
{
    // An empty reference and an empty allocation list leave no key behind, not even an empty one.
    EXPECT_EQ(
        creditPaymentPayload(QStringLiteral("cl1"), 5000, CreditPaymentMethod::cash, QString(), {}).dump(),
        R"({"customerId":"cl1","amount":5000,"method":"cash"})");
    // The parts add up to the whole payment: 3000 + 2000 = 5000.
    const std::vector<CreditAllocation> allocations{{QStringLiteral("e1"), 3000},
                                                    {QStringLiteral("e2"), 2000}};
    const Json payload = creditPaymentPayload(QStringLiteral("cl1"), 5000, CreditPaymentMethod::card,
                                              QStringLiteral("AUT-9"), allocations);
    EXPECT_EQ(payload.dump(),
              R"({"customerId":"cl1","amount":5000,"method":"card","reference":"AUT-9",)"
              R"("allocations":[{"saleEventId":"e1","amount":3000},{"saleEventId":"e2","amount":2000}]})");
}

TEST(CreditPayment, readsBackWhatItWrote)
{
    const std::vector<CreditAllocation> allocations{{QStringLiteral("e1"), 3000}};
    const Json payload = creditPaymentPayload(QStringLiteral("cl1"), 3000, CreditPaymentMethod::transfer,
                                              QStringLiteral("SPEI-1"), allocations);
    const CreditPaymentReading read = CreditPaymentReading::fromJson(payload);
    EXPECT_EQ(read.customerId, QStringLiteral("cl1"));
    EXPECT_EQ(read.amount, 3000);
    // The method is written from an enum but read back as its text key.
    EXPECT_EQ(read.method, QStringLiteral("transfer"));
    EXPECT_EQ(read.reference, QStringLiteral("SPEI-1"));
    // The written payload has no shiftId, so the reading leaves it empty; the older payload in the
    // next test does carry one.
    EXPECT_FALSE(read.shiftId);
    EXPECT_EQ(read.allocations, allocations);
    EXPECT_EQ(CreditPaymentReading::requiredCustomerId(payload), QStringLiteral("cl1"));
}

TEST(CreditPayment, readsAnOlderOrOddPaymentAsToday)
{
    const CreditPaymentReading older = CreditPaymentReading::fromJson(parseJson(
        R"({"customerId":"cl1","amount":"12","shiftId":"s1","allocations":[)"
        R"({"saleEventId":"e1","amount":0},{"amount":5},"e3",{"saleEventId":"e4","amount":7.8}]})"));
    EXPECT_EQ(older.amount, 0) << "an amount as text is no amount";
    EXPECT_FALSE(older.method);
    EXPECT_EQ(older.shiftId, QStringLiteral("s1"));
    // Of four entries one survives: e1 has amount 0, the second names no sale, "e3" is not an
    // object, and e4 keeps 7 of its 7.8.
    EXPECT_EQ(older.allocations, (std::vector<CreditAllocation>{{QStringLiteral("e4"), 7}}))
        << "only allocations with a sale and a positive amount";
    EXPECT_THROW(CreditPaymentReading::requiredCustomerId(parseJson(R"({"amount":5})")), TypeError);
}
