/*
 * Checks the payload of a saved customer in both directions. customerSavedPayload leaves out
 * optional texts that are blank, and CustomerSavedReading restores them as empty optionals. The
 * reader forgives odd optional values but throws TypeError when the id or name is missing or the
 * id is not text.
 */
#include "domain/events/customer_events.h"

#include "domain/base/errors.h"

#include <gtest/gtest.h>

namespace {

TEST(CustomerSaved, payloadLeavesOutBlankPartsButKeepsTheLimit)
{
    Customer customer;
    customer.id = QStringLiteral("c1");
    customer.name = QStringLiteral("Luz Vega");
    customer.givenNames = QStringLiteral(" Luz ");
    // Spaces alone count as blank, so the key is dropped, as it is for the null phone below; given
    // names lose just their outer spaces.
    customer.surnames = QStringLiteral("   ");
    customer.phone = QString();
    customer.taxId = QStringLiteral("VERL800101AB1");
    EXPECT_EQ(
        customerSavedPayload(customer).dump(),
        R"({"customerId":"c1","name":"Luz Vega","givenNames":"Luz","creditLimit":0,"taxId":"VERL800101AB1"})");

    customer.surnames = QStringLiteral("Vega");
    customer.phone = QStringLiteral(" 55 1234 ");
    // The limit is written even when it is 0, as the payload above shows, so a receiver can tell a
    // limit set to zero from one not sent.
    customer.creditLimit = 150000;
    customer.taxId.reset();
    EXPECT_EQ(
        customerSavedPayload(customer).dump(),
        R"({"customerId":"c1","name":"Luz Vega","givenNames":"Luz","surnames":"Vega","phone":" 55 1234 ",)"
        R"("creditLimit":150000})");

    const CustomerSavedReading read = CustomerSavedReading::fromJson(customerSavedPayload(customer));
    EXPECT_EQ(read.customerId, QStringLiteral("c1"));
    EXPECT_EQ(read.name, QStringLiteral("Luz Vega"));
    EXPECT_EQ(read.givenNames, QStringLiteral("Luz"));
    EXPECT_EQ(read.surnames, QStringLiteral("Vega"));
    // The phone goes out with its outer spaces and loses them on reading, unlike the given names,
    // which were already trimmed when written.
    EXPECT_EQ(read.phone, QStringLiteral("55 1234"));
    EXPECT_EQ(read.taxId, std::nullopt);
    EXPECT_EQ(read.creditLimit, 150000);
}

// Payloads of other versions: the ledger takes what it can, but never a customer without id or name.
TEST(CustomerSaved, readsOlderAndOddPayloadsLeniently)
{
    const CustomerSavedReading oldest =
        CustomerSavedReading::fromJson(parseJson(R"({"customerId":"c1","name":"Luz"})"));
    EXPECT_EQ(oldest.givenNames, std::nullopt);
    EXPECT_EQ(oldest.phone, std::nullopt);
    EXPECT_EQ(oldest.creditLimit, 0);

    const CustomerSavedReading odd = CustomerSavedReading::fromJson(parseJson(
        R"({"customerId":"c1","name":"Luz","phone":5512340000,"taxId":"  ","surnames":null,"creditLimit":"mucho"})"));
    // A phone sent as a number is turned into text, but a numeric customerId is refused below.
    EXPECT_EQ(odd.phone, QStringLiteral("5512340000"));
    EXPECT_EQ(odd.taxId, std::nullopt);
    EXPECT_EQ(odd.surnames, std::nullopt);
    // A limit that is not a number reads as 0, and a fractional one loses its fraction: 99.9
    // becomes 99.
    EXPECT_EQ(odd.creditLimit, 0);
    EXPECT_EQ(
        CustomerSavedReading::fromJson(parseJson(R"({"customerId":"c1","name":"Luz","creditLimit":99.9})"))
            .creditLimit,
        99);

    for (const char *payload :
         {R"({"name":"Luz"})", R"({"customerId":"c1"})", R"({"customerId":7,"name":"Luz"})"}) {
        SCOPED_TRACE(payload);
        EXPECT_THROW(CustomerSavedReading::fromJson(parseJson(payload)), TypeError);
    }
}

} // namespace
