/*
 * Checks customer credit and customer names. A payment is spread over open credit tickets by sale
 * time, with an optional ticket served first, and the credit part of a sale is summed from its
 * JSON payload. Stored keys for payment methods and movement kinds fall back to a default when
 * unknown. The name cases cover customers that have separate given names and surnames as well as
 * those that have only one full name.
 */
#include "domain/customers/customer.h"

#include "domain/customers/customer_credit.h"
#include "domain/customers/customer_statement.h"

#include <gtest/gtest.h>

namespace {

// One day in microseconds: 24 × 60 × 60 × 1,000,000.
constexpr qint64 day = 86'400'000'000;
const Timestamp monday = Timestamp::fromMicros(1'741'000'000'000'000);

// daysLater sets both the sale time and the number in the label; a negative value puts the sale
// before monday. With paid left at 0 the whole amount is open.
CreditTicket ticket(const char *id, qint64 daysLater, qint64 amount, qint64 paid = 0)
{
    return {QString::fromUtf8(id), QStringLiteral("A-%1").arg(daysLater), monday.plusMicros(daysLater * day),
            amount, paid};
}

} // namespace

TEST(AllocatePayment, paysOpenTicketsOldestFirstOrPreferredFirst)
{
    // Listed out of date order on purpose: allocation follows the sale time, not the list.
    const std::vector<CreditTicket> tickets{ticket("middle", 1, 500), ticket("newest", 2, 200),
                                            ticket("oldest", 0, 300), ticket("settled", -1, 400, 400)};
    struct Row
    {
        const char *name;
        qint64 amount;
        std::optional<QString> preferred;
        std::vector<CreditAllocation> expected;
    };
    // With 600, oldest takes its full 300 and middle gets the other 300 of its 500. With newest
    // preferred, it takes 200 first, oldest 300, and 100 is left for middle. The settled ticket
    // has the earliest date but nothing open, so it never appears. A preferred ticket that is
    // unknown or settled changes nothing. From 5000 only the 1000 owed is allocated, and the
    // caller has to work out the remaining 4000 itself.
    const Row rows[] = {
        {"oldest first",
         600,
         std::nullopt,
         {{QStringLiteral("oldest"), 300}, {QStringLiteral("middle"), 300}}},
        {"preferred first",
         600,
         QStringLiteral("newest"),
         {{QStringLiteral("newest"), 200}, {QStringLiteral("oldest"), 300}, {QStringLiteral("middle"), 100}}},
        {"preferred already first", 100, QStringLiteral("oldest"), {{QStringLiteral("oldest"), 100}}},
        {"preferred unknown", 100, QStringLiteral("nope"), {{QStringLiteral("oldest"), 100}}},
        {"preferred but settled", 100, QStringLiteral("settled"), {{QStringLiteral("oldest"), 100}}},
        {"more than the debt leaves a remainder",
         5000,
         std::nullopt,
         {{QStringLiteral("oldest"), 300}, {QStringLiteral("middle"), 500}, {QStringLiteral("newest"), 200}}},
        {"nothing paid", 0, std::nullopt, {}},
        {"negative paid", -50, std::nullopt, {}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(allocatePayment(tickets, row.amount, row.preferred), row.expected);
    }
}

TEST(AllocatePayment, partlyPaidTicketsTakeOnlyWhatIsOpen)
{
    // Ticket a has 1000 - 700 = 300 open, so a payment of 400 closes it and leaves 100 for b.
    const std::vector<CreditTicket> tickets{ticket("a", 0, 1000, 700), ticket("b", 1, 500)};
    EXPECT_EQ(allocatePayment(tickets, 400),
              (std::vector<CreditAllocation>{{QStringLiteral("a"), 300}, {QStringLiteral("b"), 100}}));
    EXPECT_TRUE(ticket("x", 0, 400, 400).isSettled());
    // One cent short is still open; paid has to reach the amount.
    EXPECT_FALSE(ticket("x", 0, 400, 399).isSettled());
}

TEST(CreditPortion, addsTheCreditPaymentsOfASale)
{
    struct Row
    {
        const char *name;
        const char *payload;
        qint64 expected;
    };
    // Only entries whose method is credit count, and the fraction is lost: 100.9 and 50 give 150.
    // Plain text, a missing amount and an amount written as text are skipped without spoiling the
    // rest, which leaves 40. If payments is absent or not a list, the result is 0.
    const Row rows[] = {
        {"cash and credit",
         R"({"payments":[{"method":"cash","amount":500},{"method":"credit","amount":700}]})", 700},
        {"two credit parts, one fractional",
         R"({"payments":[{"method":"credit","amount":100.9},{"method":"credit","amount":50}]})", 150},
        {"no payments", R"({"total":900})", 0},
        {"payments not a list", R"({"payments":{"method":"credit","amount":5}})", 0},
        {"odd entries skipped",
         R"({"payments":["credit",{"method":"credit"},{"method":"credit","amount":"9"},)"
         R"({"method":"credit","amount":40}]})",
         40}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(creditPortionOf(Json::parse(row.payload)), row.expected);
    }
}

TEST(CreditPaymentMethod, unknownKeysReadAsCash)
{
    // A method that is not recognized becomes cash and does not raise an error, so a new method
    // needs its key added before it can be read back.
    EXPECT_EQ(creditPaymentMethodFromKey(QStringLiteral("check")), CreditPaymentMethod::cash);
    EXPECT_EQ(creditPaymentMethodFromKey(QStringLiteral("transfer")), CreditPaymentMethod::transfer);
    EXPECT_EQ(creditPaymentMethodFromKey(QStringLiteral("card")), CreditPaymentMethod::card);
    EXPECT_EQ(creditPaymentMethodLabel(CreditPaymentMethod::transfer), QStringLiteral("Transferencia"));
    EXPECT_EQ(customerMovementKindFromKey(QStringLiteral("refund")), CustomerMovementKind::refund);
    EXPECT_EQ(customerMovementKindFromKey(QStringLiteral("bogus")), CustomerMovementKind::charge);
}

TEST(Customer, displayNameJoinsWholeTrimmedParts)
{
    struct Row
    {
        const char *givenNames, *surnames, *expected;
    };
    // Only the outer blanks go; both given names and both surnames stay, unlike the short name
    // built for cashiers. When one part is blank the other stands alone with no joining space.
    const Row rows[] = {{" Luz Elena ", "Vega Ríos ", "Luz Elena Vega Ríos"},
                        {"Luz", "  ", "Luz"},
                        {"", "Vega", "Vega"},
                        {" ", "", ""}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.givenNames);
        EXPECT_EQ(Customer::displayNameOf(QString::fromUtf8(row.givenNames), QString::fromUtf8(row.surnames)),
                  QString::fromUtf8(row.expected));
    }
}

TEST(Customer, oldCustomersWithoutNamePartsUseTheirName)
{
    Customer customer;
    customer.name = QStringLiteral("Doña Chuy");
    // Without separate given names the full name takes their place.
    EXPECT_EQ(customer.givenNamesOrName(), QStringLiteral("Doña Chuy"));
    customer.surnames = QStringLiteral("Pérez");
    // The surnames are ignored while the given names are absent, because the full name already
    // stands in for them and may contain the surnames.
    EXPECT_EQ(customer.surnamesOrEmpty(), QString());

    // Once given names exist, both parts are used and trimmed, and the full name no longer matters
    // here.
    customer.givenNames = QStringLiteral(" Jesús ");
    customer.surnames = QStringLiteral(" Pérez ");
    EXPECT_EQ(customer.givenNamesOrName(), QStringLiteral("Jesús"));
    EXPECT_EQ(customer.surnamesOrEmpty(), QStringLiteral("Pérez"));
}

TEST(Customer, showsItsNameWithTheSurnamesOnce)
{
    struct Row
    {
        const char *label, *name;
        std::optional<QString> givenNames, surnames;
        const char *shown;
    };
    // In the first row the name already includes the surname, so adding the surnames again would
    // give "Rosa Méndez Méndez". In the second there are no given names, so the stored surname is
    // left out. Blank surnames in the third add nothing.
    const Row rows[] = {
        {"name written whole, parts kept too", "Rosa Méndez", QStringLiteral("Rosa"),
         QStringLiteral("Méndez"), "Rosa Méndez"},
        {"only a name", "Doña Chuy", std::nullopt, QStringLiteral("Pérez"), "Doña Chuy"},
        {"given names without surnames", "Luz", QStringLiteral(" Luz "), QStringLiteral("  "), "Luz"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        Customer customer;
        customer.name = QString::fromUtf8(row.name);
        customer.givenNames = row.givenNames;
        customer.surnames = row.surnames;
        EXPECT_EQ(customer.displayName(), QString::fromUtf8(row.shown));
    }
}

TEST(Customer, describesItselfWithWhatItOwesAndMayOwe)
{
    Customer customer;
    customer.id = QStringLiteral("c1");
    customer.name = QStringLiteral("Luz Vega");
    customer.creditLimit = 150000;
    customer.balance = 2500;
    // Balance and limit appear in that order as raw cents, not as formatted money.
    EXPECT_EQ(customer.toString(), QStringLiteral("Customer(c1, Luz Vega, debe 2500 de 150000)"));
}
