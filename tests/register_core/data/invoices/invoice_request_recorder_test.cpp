#include "data/invoices/invoice_request_recorder.h"

#include "domain/base/errors.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>

namespace {

InvoiceRequest requestOf(const QString &taxId, const QString &name)
{
    return InvoiceRequest{.saleEventId = QStringLiteral("ev-1"),
                          .receiptNumber = QStringLiteral("A-000041"),
                          .receiver = {.taxId = taxId,
                                       .name = name,
                                       .taxRegime = QStringLiteral("601"),
                                       .zipCode = QStringLiteral(" 06600 "),
                                       .cfdiUse = QStringLiteral("G03"),
                                       .email = {}},
                          .paymentForm = QStringLiteral("01")};
}

struct InvoiceRecorderTest : ::testing::Test
{
    TestRegisterDatabase reg;
    InvoiceRequestLog log{reg.database};
    InvoiceRequestRecorder recorder{reg.recorder(), log, reg.clock};

    qint64 events() { return reg.scalar("SELECT COUNT(*) FROM events WHERE type = 'invoice.requested'"); }
};

} // namespace

TEST_F(InvoiceRecorderTest, aRequestIsOneEventAndOneLogRowAndASecondOneWaitsForTheCashier)
{
    const Event first =
        recorder.record(requestOf(QStringLiteral("abc-010203-xy9"), QStringLiteral(" abarrotes  la güera ")));
    EXPECT_EQ(first.payload().dump(),
              R"({"saleEventId":"ev-1","receiptNumber":"A-000041","receiver":{"taxId":"ABC010203XY9",)"
              R"("name":"ABARROTES  LA GÜERA","taxRegime":"601","zipCode":"06600","cfdiUse":"G03"},)"
              R"("paymentForm":"01"})");
    EXPECT_EQ(log.requestFor(QStringLiteral("ev-1"))->name, QStringLiteral(" abarrotes  la güera "))
        << "the log keeps what was typed";

    reg.clock.advanceSeconds(60);
    const InvoiceRequest again = requestOf(QStringLiteral("XYZ010203AB1"), QStringLiteral("Otra"));
    EXPECT_THROW(recorder.record(again), StateError);
    EXPECT_EQ(events(), 1) << "a refused second request leaves no event";
    EXPECT_EQ(log.requestFor(QStringLiteral("ev-1"))->taxId, QStringLiteral("abc-010203-xy9"));

    recorder.record(again, SecondRequest::confirmed);
    EXPECT_EQ(events(), 2);
    ASSERT_EQ(log.list().size(), 1U);
    EXPECT_EQ(log.list()[0].taxId, QStringLiteral("XYZ010203AB1"));
    EXPECT_EQ(log.list()[0].requestedAt, reg.clock.now());
}

TEST_F(InvoiceRecorderTest, dataTheServerCouldNotStampRecordsNothing)
{
    InvoiceRequest publicRfc = requestOf(QStringLiteral("xaxx-010101-000"), QStringLiteral("Ana"));
    try {
        recorder.record(publicRfc);
        FAIL() << "the public RFC was recorded";
    } catch (const ArgumentError &refused) {
        EXPECT_EQ(refused.userMessage(),
                  QStringLiteral("Ese es el RFC de público en general: no se pide factura con él"));
    }
    EXPECT_EQ(events(), 0);
    EXPECT_TRUE(log.list().empty());
}
