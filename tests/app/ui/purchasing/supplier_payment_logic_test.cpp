/*
 * Checks how a supplier payment is put together from typed text, with no window involved. Details
 * go into a capture under short keys, and the capture turns them into a reference, or into a
 * message naming what is missing, for whichever method is asked about. The payment logic starts
 * from the amount owed, holds the amount text, the method and the capture, and answers a submit
 * with either a request or an error. A table of cases runs through a fresh logic each time, and a
 * last test follows an error through a change of method.
 */
#include "ui/purchasing/supplier_payment_logic.h"

#include <gtest/gtest.h>

TEST(SupplierPaymentCapture, keepsASharedDetailAcrossMethodsAndWritesTheReference)
{
    SupplierPaymentCapture capture;
    // The surrounding spaces are dropped and the inner one is kept, so the reference reads "Folio
    // 0291 8847".
    capture.setText(QStringLiteral("fol"), QStringLiteral("  0291 8847 "));
    capture.setText(QStringLiteral("ban"), QStringLiteral("BBVA"));
    EXPECT_EQ(capture.reference(SupplierPaymentMethod::transfer), QStringLiteral("Folio 0291 8847 · BBVA"));
    // The bank typed for the transfer is the check's bank too; the folio is not the check's number.
    EXPECT_EQ(capture.reference(SupplierPaymentMethod::check), QStringLiteral("BBVA"));
    // The bank alone is enough to write a reference but not to pay by check: reference() gives
    // what there is, missing() what still blocks.
    EXPECT_EQ(capture.missing(SupplierPaymentMethod::check), QStringLiteral("Falta: número de cheque"));
    EXPECT_EQ(capture.reference(SupplierPaymentMethod::cash), QString());
    EXPECT_EQ(capture.missing(SupplierPaymentMethod::cash), std::nullopt);
    EXPECT_EQ(capture.missing(SupplierPaymentMethod::transfer), std::nullopt)
        << "the folio survived the switch";
}

TEST(PaySupplierLogic, refusesWhatCannotBePaidAndAnswersTheRest)
{
    struct Row
    {
        const char *name;
        // nullptr leaves the prefilled text alone, while "" replaces it with nothing; the first
        // pays the balance and the second is refused.
        const char *amount;
        SupplierPaymentMethod method;
        std::vector<std::pair<const char *, const char *>> details;
        // In cents: "$1,000.50" gives 100050 and "12,5" gives 1250. An empty value means the
        // submit must be refused, and then error is read instead of reference.
        std::optional<qint64> paid;
        const char *reference;
        const char *error;
    };
    const Row rows[] = {
        {"prefilled balance in cash", nullptr, SupplierPaymentMethod::cash, {}, 950, "", nullptr},
        {"typed with sign and thousands", "$1,000.50", SupplierPaymentMethod::cash, {}, 100050, "", nullptr},
        {"decimal comma", "12,5", SupplierPaymentMethod::cash, {}, 1250, "", nullptr},
        {"more than owed", "500", SupplierPaymentMethod::cash, {}, 50000, "", nullptr},
        {"empty", "", SupplierPaymentMethod::cash, {}, std::nullopt, nullptr, "Captura cuánto le pagas"},
        {"zero", "0.00", SupplierPaymentMethod::cash, {}, std::nullopt, nullptr, "Captura cuánto le pagas"},
        {"negative", "-5", SupplierPaymentMethod::cash, {}, std::nullopt, nullptr, "Captura cuánto le pagas"},
        {"letters",
         "diez",
         SupplierPaymentMethod::cash,
         {},
         std::nullopt,
         nullptr,
         "Captura cuánto le pagas"},
        {"transfer with only the bank",
         "10",
         SupplierPaymentMethod::transfer,
         {{"ban", "BBVA"}},
         std::nullopt,
         nullptr,
         "Falta: folio o clave de rastreo"},
        {"blank folio does not count",
         "10",
         SupplierPaymentMethod::transfer,
         {{"fol", "   "}},
         std::nullopt,
         nullptr,
         "Falta: folio o clave de rastreo"},
        {"card with its authorisation",
         "10",
         SupplierPaymentMethod::card,
         {{"aut", "483920"}},
         1000,
         "Aut. 483920",
         nullptr},
        {"card with both details",
         "10",
         SupplierPaymentMethod::card,
         {{"aut", "483920"}, {"ult", "4421"}},
         1000,
         "Aut. 483920 · Term. 4421",
         nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A balance of 950 cents is prefilled. The logic is made anew per row so details and
        // errors of one case cannot reach the next.
        PaySupplierLogic logic(950);
        if (row.amount != nullptr) {
            logic.amountText = QString::fromUtf8(row.amount);
        }
        logic.chooseMethod(row.method);
        for (const auto &[key, text] : row.details) {
            logic.capture.setText(QString::fromLatin1(key), QString::fromUtf8(text));
        }
        const std::optional<SupplierPaymentRequest> request = logic.submit();
        if (row.paid) {
            // Fatal on purpose: the lines below dereference the request.
            ASSERT_TRUE(request);
            EXPECT_EQ(request->amount, *row.paid);
            EXPECT_EQ(request->method, row.method);
            EXPECT_EQ(request->reference, QString::fromUtf8(row.reference));
            EXPECT_FALSE(logic.error());
        } else {
            EXPECT_FALSE(request);
            EXPECT_EQ(logic.error(), QString::fromUtf8(row.error));
        }
    }
}

TEST(PaySupplierLogic, choosingAnotherMethodClearsTheError)
{
    PaySupplierLogic logic(950);
    logic.chooseMethod(SupplierPaymentMethod::transfer);
    // No detail was typed, so the transfer is refused and leaves the error the next steps need.
    EXPECT_FALSE(logic.submit());
    ASSERT_TRUE(logic.error());
    logic.chooseMethod(SupplierPaymentMethod::cash);
    EXPECT_FALSE(logic.error());
    // Neither the refused submit nor the two method changes touched the prefilled amount: 950
    // cents still reads 9.50.
    EXPECT_EQ(logic.amountText, QStringLiteral("9.50"));
}
