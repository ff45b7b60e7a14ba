/*
 * Checks the path of an invoice request from the typed receiver data to the payload: validate
 * names the first broken rule, toPayload normalises the fields, and TaxRegime limits the choices
 * by the length of the RFC. An RFC of 12 characters is treated as a company's and one of 13 as a
 * person's, and both the regime rules and the offered list depend on that. Input may hold spaces,
 * hyphens or lower case, so the length is counted after cleaning.
 */
#include "domain/invoicing/invoice_request.h"

#include <gtest/gtest.h>

namespace {

// Starting point for the payload test, which overwrites what it needs; the empty email stands for
// one that was not given.
InvoiceReceiver company()
{
    return {QStringLiteral("ABC010203XY9"), QStringLiteral("Abarrotes"), QStringLiteral("601"),
            QStringLiteral("06700"),        QStringLiteral("G03"),       QString()};
}

} // namespace

TEST(InvoiceReceiver, givesTheFirstRuleTheDataBreaks)
{
    struct Row
    {
        const char *name;
        const char *taxId;
        const char *receiverName;
        const char *regime;
        const char *zip;
        const char *use;
        const char *email;
        const char *message; // empty: valid
    };
    // The order of the rules matters when several are broken: the second row lacks both a full RFC
    // and a name and reports the RFC. ABC010203XY9 has 12 characters, so regime 605 is refused for
    // it; ABCD010203XY9 has 13, so 601 is. The zip 067O0 contains the letter O, and in the last
    // row Ñ counts as one character.
    const Row rows[] = {
        {"public RFC typed loosely", "xaxx-010101-000", "Público", "601", "06700", "G03", "",
         "Ese es el RFC de público en general: no se pide factura con él"},
        {"incomplete RFC wins over a missing name", "ABC0102", "", "601", "06700", "G03", "",
         "El RFC no está completo: son 12 o 13 letras y números"},
        {"blank name", "ABC010203XY9", "   ", "601", "06700", "G03", "",
         "Falta el nombre, como viene en su constancia fiscal"},
        {"four-digit zip", "ABC010203XY9", "Abarrotes", "601", "0670", "G03", "",
         "El código postal son 5 números"},
        {"zip with a letter", "ABC010203XY9", "Abarrotes", "601", "067O0", "G03", "",
         "El código postal son 5 números"},
        {"no regime", "ABC010203XY9", "Abarrotes", "", "06700", "G03", "",
         "Escoge el régimen fiscal del cliente"},
        {"company RFC with a person's regime", "ABC010203XY9", "Abarrotes", "605", "06700", "G03", "",
         "Ese régimen es de persona física y el RFC es de empresa"},
        {"person RFC with a company's regime", "ABCD010203XY9", "Ana", "601", "06700", "G03", "",
         "Ese régimen es de empresa y el RFC es de persona física"},
        {"unknown use", "ABCD010203XY9", "Ana", "612", "06700", "P01", "", "Escoge el uso de la factura"},
        {"616 wants S01", "ABCD010203XY9", "Ana", "616", "06700", "G03", "",
         "Con «sin obligaciones fiscales» el uso debe ser S01"},
        {"mail without a dot after @", "ABCD010203XY9", "Ana", "612", "06700", "G03", "ana@correo",
         "El correo no es válido"},
        {"RESICO suits a company", "ABC010203XY9", "Abarrotes", "626", " 06700 ", "G03", "  ", ""},
        {"RESICO suits a person", "ABCD010203XY9", "Ana", "626", "06700", "G03", "ana@correo.mx", ""},
        {"616 with S01", "ÑAND010203XY9", "Ana", "616", "06700", "S01", "", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const InvoiceReceiver receiver{QString::fromUtf8(row.taxId),  QString::fromUtf8(row.receiverName),
                                       QString::fromUtf8(row.regime), QString::fromUtf8(row.zip),
                                       QString::fromUtf8(row.use),    QString::fromUtf8(row.email)};
        // validate returns no value for good data, which becomes the empty message of the valid
        // rows.
        EXPECT_EQ(receiver.validate().value_or(QString()), QString::fromUtf8(row.message));
    }
}

TEST(InvoiceRequest, sendsTheDataNormalisedAndLeavesOutWhatWasNotGiven)
{
    InvoiceReceiver receiver = company();
    // Hyphens and inner spaces go from the RFC, but the double space inside the name stays: the
    // name is trimmed at the ends and put in capitals, accented letters included.
    receiver.taxId = QStringLiteral(" abc-010203 xy9 ");
    receiver.name = QStringLiteral(" abarrotes  la güera ");
    receiver.zipCode = QStringLiteral(" 06700 ");
    const InvoiceRequest withoutForm{QStringLiteral("ev-1"), QStringLiteral("A-7"), receiver, std::nullopt};
    EXPECT_EQ(withoutForm.toPayload().dump(),
              R"({"saleEventId":"ev-1","receiptNumber":"A-7","receiver":{"taxId":"ABC010203XY9",)"
              R"("name":"ABARROTES  LA GÜERA","taxRegime":"601","zipCode":"06700","cfdiUse":"G03"}})");

    receiver.email = QStringLiteral(" pagos@guera.mx ");
    const InvoiceRequest withForm{QStringLiteral("ev-1"), QStringLiteral("A-7"), receiver,
                                  QStringLiteral("28")};
    const Json payload = withForm.toPayload();
    // Trimmed like the others, yet left in lower case.
    EXPECT_EQ(payload.at("receiver").at("email"), "pagos@guera.mx");
    EXPECT_EQ(payload.at("paymentForm"), "28");
}

TEST(TaxRegime, offersTheRegimesTheRfcLengthAllows)
{
    const auto codes = [](const char *taxId) {
        QStringList found;
        for (const TaxRegime &regime : TaxRegime::forTaxId(QString::fromUtf8(taxId))) {
            found << regime.code;
        }
        return found.join(QLatin1Char(','));
    };
    EXPECT_EQ(codes("ABC010203XY9"), QStringLiteral("601,603,620,622,626"));
    EXPECT_EQ(codes("abcd-010203-xy9"), QStringLiteral("605,606,608,612,616,621,625,626"));
    // Lengths of 0, 11 and 14 fit neither group, so nothing is filtered out.
    for (const char *undecided : {"", "ABC010203XY", "ABCDE010203XY9"}) {
        EXPECT_EQ(TaxRegime::forTaxId(QString::fromUtf8(undecided)).size(), TaxRegime::all().size())
            << undecided;
    }
    // Several codes start with 60, but a lookup needs the whole code.
    EXPECT_FALSE(TaxRegime::byCode(QStringLiteral("60")));
}
