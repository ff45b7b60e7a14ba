/*
 * Checks the rules behind the invoice request without a window: what typed text is reduced to,
 * which regimes an RFC allows and when the data makes a request. The last two tests each carry one
 * InvoiceRequestLogic through a series of changes, so their steps depend on those before. Data
 * members are written directly and choices go through the choose calls. confirm() gives the
 * request, or nothing and a message in error().
 */
#include "ui/invoicing/invoice_request_logic.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList codesOf(const std::vector<TaxRegime> &regimes)
{
    QStringList codes;
    for (const TaxRegime &regime : regimes) {
        codes << regime.code;
    }
    return codes;
}

} // namespace

TEST(InvoiceRequestLogic, fieldsKeepOnlyWhatTheirDataCanHold)
{
    struct Row
    {
        const char *name, *typed, *taxId, *zip;
    };
    // Each text goes through both functions. The postal code is the first five digits: "abc-010203
    // xy9" holds 0102039 and gives 01020. The RFC is filtered, not checked for its shape, so
    // "06A600" passes.
    const Row rows[] = {{"lower case with dash and blank", "abc-010203 xy9", "ABC010203XY9", "01020"},
                        {"ñ and ampersand kept, accents dropped", "ñá&b010203xy9", "Ñ&B010203XY9", "01020"},
                        {"a fourteenth character is not taken", "ABCD010203XY9Z", "ABCD010203XY9", "01020"},
                        {"letters in a postal code", "06a6 00", "06A600", "06600"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(InvoiceRequestLogic::taxIdTyped(QString::fromUtf8(row.typed)),
                  QString::fromUtf8(row.taxId));
        EXPECT_EQ(InvoiceRequestLogic::zipTyped(QString::fromUtf8(row.typed)), QString::fromUtf8(row.zip));
    }
}

TEST(InvoiceRequestLogic, theRegimesFollowTheKindOfRfc)
{
    InvoiceRequestLogic logic(QStringLiteral("ev-1"), QStringLiteral("A-7"));
    // Eight characters are neither a company's 12 nor a person's 13, so nothing is ruled out and
    // there is no note.
    logic.taxId = QStringLiteral("ABC01020");
    EXPECT_EQ(logic.regimeOptions().size(), 12U);
    EXPECT_FALSE(logic.taxIdNote());

    logic.taxId = QStringLiteral("ABC010203XY9");
    logic.taxIdChanged();
    EXPECT_EQ(logic.taxIdNote(), QStringLiteral("Empresa (persona moral)"));
    logic.chooseRegime(QStringLiteral("601"));
    logic.taxId = QStringLiteral("ABCD010203XY9");
    // The logic is told after each write to taxId. Here 12 characters became 13, and 601 is not
    // among a person's regimes.
    logic.taxIdChanged();
    EXPECT_FALSE(logic.regime()) << "a company's regime does not stay on a person's RFC";
    EXPECT_EQ(logic.taxIdNote(), QStringLiteral("Persona física"));
    EXPECT_EQ(codesOf(logic.regimeOptions()),
              (QStringList{"605", "606", "608", "612", "616", "621", "625", "626"}));

    // 626 is on both lists, so going back to 12 characters keeps it.
    logic.chooseRegime(QStringLiteral("626"));
    logic.taxId = QStringLiteral("ABC010203XY9");
    logic.taxIdChanged();
    EXPECT_EQ(logic.regime(), QStringLiteral("626")) << "RESICO suits both";
}

TEST(InvoiceRequestLogic, confirmingGivesTheRequestOrTheRuleItBreaks)
{
    InvoiceRequestLogic logic(QStringLiteral("ev-1"), QStringLiteral("A-7"));
    EXPECT_FALSE(logic.confirm());
    EXPECT_EQ(logic.error(), QStringLiteral("El RFC no está completo: son 12 o 13 letras y números"));
    logic.choosePaymentForm(QStringLiteral("01"));
    EXPECT_TRUE(logic.error()) << "the payment form is never what broke";
    // A call that chooses no use still counts as a change and clears the message; use() then
    // answers G03.
    logic.chooseUse(std::nullopt);
    EXPECT_FALSE(logic.error());
    EXPECT_EQ(logic.use(), QStringLiteral("G03"));

    logic.taxId = QStringLiteral("ABCD010203XY9");
    logic.name = QStringLiteral(" Ana ");
    logic.zipCode = QStringLiteral("06600");
    // The regime sets the use to S01. The G03 chosen next replaces it without complaint, and only
    // confirm() refuses the pair.
    logic.chooseRegime(QStringLiteral("616"));
    EXPECT_EQ(logic.use(), QStringLiteral("S01"));
    logic.chooseUse(QStringLiteral("G03"));
    EXPECT_FALSE(logic.confirm());
    EXPECT_EQ(logic.error(), QStringLiteral("Con «sin obligaciones fiscales» el uso debe ser S01"));

    logic.chooseUse(QStringLiteral("S01"));
    logic.choosePaymentForm(std::nullopt);
    // The email was not set at any point, and the request is given all the same.
    const std::optional<InvoiceRequest> request = logic.confirm();
    ASSERT_TRUE(request);
    EXPECT_FALSE(logic.error());
    EXPECT_EQ(request->saleEventId, QStringLiteral("ev-1"));
    EXPECT_EQ(request->receiptNumber, QStringLiteral("A-7"));
    EXPECT_EQ(request->receiver.name, QStringLiteral(" Ana ")) << "as typed; the payload trims it";
    EXPECT_FALSE(request->paymentForm) << "\"La del ticket\" sends no payment form";
}
