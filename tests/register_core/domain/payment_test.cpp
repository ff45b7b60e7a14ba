/*
 * Checks how change is taken out of cash payments, how a payment is written as JSON and how
 * receipt numbers advance. The settlement tests pass payments and a change amount through
 * settlePayments, then compare what remains, as one line of text or field by field for foreign
 * cash. Change that the cash cannot cover must end in a StateError.
 */
#include "domain/sale/payment.h"

#include "domain/base/errors.h"
#include "domain/events/sale_recorded_writer.h"
#include "domain/sale/receipt_counter.h"
#include "domain_builders.h"

#include <gtest/gtest.h>

namespace {

// Adding 50 before dividing by 100 rounds half up: 1000 at rate 1800 gives (1800000 + 50) / 100 =
// 18000. This holds for non-negative input, since integer division truncates toward zero.
Payment dollars(qint64 amountInCurrency, qint64 rate)
{
    Payment payment = tender("cash", (rate * amountInCurrency + 50) / 100);
    payment.currency = QStringLiteral("USD");
    payment.amountInCurrency = amountInCurrency;
    payment.exchangeRate = rate;
    return payment;
}

// An unset tendered prints as "-", so it cannot be mistaken for 0. The space after each entry is
// part of the expected strings.
std::string describe(const std::vector<Payment> &payments)
{
    std::string text;
    for (const Payment &payment : payments) {
        text += payment.method.toStdString() + ":" + std::to_string(payment.amount) + "/"
                + (payment.tendered ? std::to_string(*payment.tendered) : "-") + " ";
    }
    return text;
}

} // namespace

TEST(SettlePayments, takesTheChangeOffCashTendersLastFirst)
{
    struct Row
    {
        const char *name;
        std::vector<Payment> payments;
        qint64 change;
        const char *expected;
    };
    const Row rows[] = {
        {"no change leaves them alone", {tender("card", 5000)}, 0, "card:5000/- "},
        {"card then cash",
         {tender("card", 5000), tender("cash", 10000)},
         3000,
         "card:5000/- cash:7000/10000 "},
        {"two cash tenders, the later emptied but kept for its tendered",
         {tender("cash", 2000), tender("cash", 1000)},
         1500,
         "cash:1500/2000 cash:0/1000 "},
        {"an earlier tendered figure is kept",
         {[] {
             Payment payment = tender("cash", 5000);
             payment.tendered = 5000;
             return payment;
         }()},
         500,
         "cash:4500/5000 "},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(describe(settlePayments(row.payments, row.change)), row.expected);
    }
}

// The change equals the full 18000 that the dollars are worth, so the amount drops to 0. Tendered
// becomes 1000, counted in the foreign currency rather than as 18000.
TEST(SettlePayments, foreignCashKeepsWhatWasHandedOverAndSurvivesAtZero)
{
    const std::vector<Payment> settled = settlePayments({tender("card", 1000), dollars(1000, 1800)}, 18000);
    ASSERT_EQ(settled.size(), 2u);
    EXPECT_EQ(settled[1].amount, 0);
    EXPECT_EQ(settled[1].tendered, 1000);
    EXPECT_TRUE(settled[1].isForeign());
}

TEST(SettlePayments, refusesChangeTheCashCannotGive)
{
    try {
        settlePayments({tender("card", 5000)}, 100);
        FAIL() << "expected StateError";
    } catch (const StateError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("El cambio (100) excede el efectivo recibido"));
    }
    // The cash holds 50 of the 100 needed, and the card's 5000 may not make up the rest.
    EXPECT_THROW(settlePayments({tender("cash", 50), tender("card", 5000)}, 100), StateError);
}

TEST(Payment, jsonWritesOptionalKeysOnlyWhenPresent)
{
    Payment card = tender("card", 5000);
    card.reference = QStringLiteral("AUT-1");
    EXPECT_EQ(dumpJson(saleRecordedPaymentJson(card)),
              R"({"method":"card","amount":5000,"fee":0,"reference":"AUT-1"})");

    Payment foreign = dollars(1000, 1800);
    foreign.tendered = 2000;
    EXPECT_EQ(
        dumpJson(saleRecordedPaymentJson(foreign)),
        R"({"method":"cash","amount":18000,"fee":0,"currency":"USD","amountInCurrency":1000,"exchangeRate":1800,"tendered":2000})");
    EXPECT_FALSE(tender("cash", 1).isForeign());
}

TEST(ReceiptCounter, padsToSixDigitsAndNeverGoesBack)
{
    ReceiptCounter counter(QStringLiteral("A1"), 41);
    EXPECT_EQ(counter.next(), QStringLiteral("A1-000042"));
    EXPECT_EQ(counter.sequence(), 42);
    counter.ensureAtLeast(10);
    EXPECT_EQ(counter.sequence(), 42);
    // Six digits are a minimum width: the number after 999999 grows to seven digits instead of
    // wrapping.
    counter.ensureAtLeast(999999);
    EXPECT_EQ(counter.next(), QStringLiteral("A1-1000000"));
}
