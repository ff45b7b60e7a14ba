#include "data/invoices/invoice_request_log.h"

#include "domain/base/errors.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>

TEST(InvoiceRequestLog, aSecondRequestForASaleIsRefusedUntilTheCashierConfirmsIt)
{
    TestRegisterDatabase registerDb;
    InvoiceRequestLog log(registerDb.database);
    const Timestamp first = *Timestamp::tryParseIso(QStringLiteral("2026-03-07T18:05:00.000000Z"));
    log.add({QStringLiteral("ev-1"), QStringLiteral("A-7"), QStringLiteral("ABC010203XY9"),
             QStringLiteral("Abarrotes"), first});
    const InvoiceRequestRow second{QStringLiteral("ev-1"), QStringLiteral("A-7"),
                                   QStringLiteral("ABCD010203XY9"), QStringLiteral(" ana  "), first};

    try {
        log.add(second);
        FAIL() << "a second request replaced the first without asking";
    } catch (const StateError &refused) {
        EXPECT_TRUE(refused.userMessage().contains(QStringLiteral("ABC010203XY9")))
            << refused.userMessage().toStdString();
    }
    EXPECT_EQ(log.requestFor(QStringLiteral("ev-1"))->taxId, QStringLiteral("ABC010203XY9"));

    log.add(second, SecondRequest::confirmed);
    EXPECT_EQ(log.list().size(), 1U);
    EXPECT_EQ(log.requestFor(QStringLiteral("ev-1"))->name, QStringLiteral(" ana  ")) << "kept as typed";
    EXPECT_FALSE(log.requestFor(QStringLiteral("ev-2")));
}
