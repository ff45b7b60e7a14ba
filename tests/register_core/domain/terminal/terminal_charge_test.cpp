/*
 * Checks how a card terminal charge is read from and written to JSON, how its printable reference
 * is chosen, and how charge ids are formed. Reading is strict about the id and the amount, which a
 * charge cannot do without, and forgiving about the status. The id test uses a fake random source
 * and fixed times, so the time part can be compared exactly.
 */
#include "domain/terminal/terminal_charge.h"

#include "domain/base/format_error.h"
#include "domain/terminal/charge_id.h"
#include "support/fake_random.h"

#include <gtest/gtest.h>

TEST(TerminalCharge, readsOnlyWhatItCanPlace)
{
    const TerminalCharge plain = TerminalCharge::fromJson(
        parseJson(R"({"chargeId":"X","amount":100.7,"status":"approved","extra":1})"));
    // The fraction of the amount is cut off, and the unknown key has no effect on equality.
    EXPECT_EQ(plain,
              (TerminalCharge{.chargeId = "X", .amount = 100, .status = TerminalChargeStatus::approved}));

    struct Row
    {
        const char *name, *json;
        TerminalChargeStatus status;
    };
    // A status that is missing, unknown or not text falls back to pending, so an unfamiliar word
    // does not pass for an approval.
    const Row rows[] = {
        {"unknown name", R"({"chargeId":"X","amount":1,"status":"processed"})",
         TerminalChargeStatus::pending},
        {"missing status", R"({"chargeId":"X","amount":1})", TerminalChargeStatus::pending},
        {"status not text", R"({"chargeId":"X","amount":1,"status":3})", TerminalChargeStatus::pending},
        {"refunded", R"({"chargeId":"X","amount":1,"status":"refunded"})", TerminalChargeStatus::refunded}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TerminalCharge::fromJson(parseJson(row.json)).status, row.status);
    }
    // An absent or wrongly typed id or amount is refused; even "1" as text is not taken as a
    // number.
    for (const char *broken : {R"({"amount":1})", R"({"chargeId":5,"amount":1})", R"({"chargeId":"X"})",
                               R"({"chargeId":"X","amount":"1"})"}) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(TerminalCharge::fromJson(parseJson(broken)), FormatError);
    }
}

TEST(TerminalCharge, writesFlagsOnlyWhenSetAndReadsBackWhole)
{
    const TerminalCharge quiet{.chargeId = "X", .amount = 5};
    // The cancelable flag is written even when false, whereas needsResend, stale and the absent
    // texts leave no key.
    EXPECT_EQ(dumpJson(quiet.toJson()),
              R"({"chargeId":"X","amount":5,"status":"pending","cancelable":false})");

    // Every field differs from its default, so one that either direction forgets makes the
    // comparison fail.
    const TerminalCharge full{.chargeId = "Y",
                              .amount = 12345,
                              .status = TerminalChargeStatus::approved,
                              .orderId = "O1",
                              .authorization = "A1",
                              .paymentId = "P1",
                              .cardBrand = "visa",
                              .cardType = "debit_card",
                              .last4 = "4242",
                              .installments = 3,
                              .cancelable = true,
                              .needsResend = true,
                              .stale = true};
    EXPECT_EQ(TerminalCharge::fromJson(full.toJson()), full);
}

TEST(TerminalCharge, referenceNamesTheFirstIdentifiersItHas)
{
    struct Row
    {
        const char *name;
        TerminalCharge charge;
        const char *expected;
    };
    // Authorization and payment come first and are joined when both exist. The order id serves
    // only when neither is there, the charge id comes last, and an empty authorization counts as
    // absent.
    const Row rows[] = {
        {"authorization and payment",
         {.chargeId = "C", .authorization = "100001", .paymentId = "SIMPAY-SIM-1"},
         "aut:100001 pago:SIMPAY-SIM-1"},
        {"order only", {.chargeId = "C", .orderId = "SIM-1"}, "orden:SIM-1"},
        {"empty authorization", {.chargeId = "C", .orderId = "O1", .authorization = ""}, "orden:O1"},
        {"nothing", {.chargeId = "C9"}, "cobro:C9"},
        {"order left out", {.chargeId = "C", .orderId = "O1", .authorization = "A"}, "aut:A"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.charge.reference(), QString::fromUtf8(row.expected));
    }
}

TEST(ChargeId, isUpperCaseTimeThenRandom)
{
    FakeRandom random;
    const Timestamp at = Timestamp::fromMicros(1741370645120999);
    const QString first = generateChargeId(random, at);
    const QString second = generateChargeId(random, at);
    // Ten characters carry the time and sixteen the random part, so two ids made at the same
    // instant share only the guaranteed prefix.
    ASSERT_EQ(first.size(), 26);
    EXPECT_EQ(first.left(10), second.left(10));
    EXPECT_NE(first.mid(10), second.mid(10));
    EXPECT_EQ(first, first.toUpper());
    // The time counts whole milliseconds in base 32: 1000 µs is 1 ms, written as 1, and 32000 µs
    // is 32 ms, written as 10.
    EXPECT_EQ(generateChargeId(random, Timestamp::fromMicros(1000)).left(10), QStringLiteral("0000000001"));
    EXPECT_EQ(generateChargeId(random, Timestamp::fromMicros(32000)).left(10), QStringLiteral("0000000010"));
    for (const QChar character : first) {
        // The alphabet leaves out I, L, O and U.
        EXPECT_TRUE(QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ").contains(character))
            << first.toStdString();
    }
}
