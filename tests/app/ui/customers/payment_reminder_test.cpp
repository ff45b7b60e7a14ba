/*
 * Checks how a customer's phone and balance become a chat link, from the cleaned number through
 * the message to the encoded address.
 */
#include "ui/customers/payment_reminder.h"

#include "domain/cash/currency_catalog.h"

#include <gtest/gtest.h>

TEST(PaymentReminder, keepsThePhonesDigitsAndDropsOnlyTheFirstPlus)
{
    struct Row
    {
        const char *phone;
        std::optional<QString> number;
    };
    // Spaces, brackets and dashes go, and so does the first plus; a later plus stays, so "+1 +2"
    // gives "1+2". A lone "+" yields an empty number that is present, unlike a text without
    // digits, which yields none.
    const Row rows[] = {{"+52 (55) 1234-5678", QStringLiteral("525512345678")},
                        {"55 1111 2222", QStringLiteral("5511112222")},
                        {"+1 +2", QStringLiteral("1+2")},
                        {"+", QString()},
                        {"sin teléfono", std::nullopt},
                        {"", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.phone);
        EXPECT_EQ(reminderNumber(QString::fromUtf8(row.phone)), row.number);
    }
    EXPECT_EQ(reminderNumber(std::nullopt), std::nullopt);
}

TEST(PaymentReminder, writesTheBalanceIntoTheLinkAsOneEncodedComponent)
{
    Customer customer;
    customer.name = QStringLiteral("Rosa & Díaz");
    customer.phone = QStringLiteral("55-1234-5678");
    customer.balance = 123456;
    const CurrencyCatalog currencies;
    EXPECT_EQ(reminderMessage(customer, currencies),
              QStringLiteral("Hola Rosa & Díaz, te recordamos tu saldo de $1,234.56 MXN. ¡Gracias!"));
    const std::optional<QUrl> link =
        paymentReminderLink(QStringLiteral("https://chat.example/"), customer, currencies);
    ASSERT_TRUE(link);
    // The ampersand in the name must be written as %26, or it would end the text parameter early.
    EXPECT_EQ(link->toEncoded(),
              QByteArray("https://chat.example/5512345678?text=Hola%20Rosa%20%26%20D%C3%ADaz%2C%20"
                         "te%20recordamos%20tu%20saldo%20de%20%241%2C234.56%20MXN.%20%C2%A1Gracias!"));
    // Skips the five characters of "text=" and compares the rest with the message.
    EXPECT_EQ(link->query(QUrl::FullyDecoded).mid(5), reminderMessage(customer, currencies));

    customer.phone.reset();
    EXPECT_FALSE(paymentReminderLink(defaultClickToChatAddress(), customer, currencies));
}
