/*
 * Checks the receipt text that Ticket::render produces, and the two steps that prepare its data:
 * turning a priced sale line into a receipt line and a tax breakdown into rows. The Ticket tests
 * start from sampleTicket(), change the few fields under test, render through rendered() and
 * inspect the text as a whole or split at newlines. Expected rows are written out literally or
 * built with the layout helpers centredLine, twoColumnLine and labelValueLines, so a change in
 * those helpers moves both sides of such a comparison. Money is held in integer cents, so 4297
 * prints as $42.97.
 */
#include "ticket/ticket.h"

#include "app/ticket/sample_ticket.h"
#include "domain/cash/currency_catalog.h"
#include "domain/sale/cart_pricing.h"
#include "ticket/text_layout.h"

#include <gtest/gtest.h>

namespace {

// The default of 32 columns is the narrow paper width, and the expected rows below are measured
// against it. A test for another width has to pass its own number and recompute its padding.
QString rendered(const Ticket &ticket, int columns = 32)
{
    const CurrencyCatalog currencies;
    return ticket.render(columns, currencies);
}

Payment paidBy(const char *method, qint64 amount)
{
    Payment payment;
    payment.method = QString::fromUtf8(method);
    payment.amount = amount;
    return payment;
}

} // namespace

TEST(Ticket, rendersTheSampleReceiptAtBothPaperWidths)
{
    struct Row
    {
        const char *fixture;
        int columns;
    };
    for (const Row &row : {Row{"receipt_58mm.txt", 32}, Row{"receipt_80mm.txt", 48}}) {
        SCOPED_TRACE(row.fixture);
        // The fixture ends with one character that the rendered text lacks, so it is cut before
        // comparing. Apart from that the match is exact, including leading spaces and blank lines.
        const QString expected = QString::fromUtf8(fixtureBytes(row.fixture)).chopped(1);
        // Stops the whole test, not just this row, when the fixture leaves nothing to compare.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(rendered(sampleTicket(), row.columns), expected);
    }
}

TEST(Ticket, leavesOutTheSectionsItHasNoDataFor)
{
    struct Row
    {
        const char *name;
        std::function<void(Ticket &)> change;
        // Text that must be missing after the change. It is decoded as UTF-8 because labels such
        // as "Le atendió" are not plain ASCII.
        const char *absent;
    };
    const Row rows[] = {
        {"no sale discount, no subtotal", [](Ticket &t) { t.adjustments.clear(); }, "Subtotal"},
        {"no change", [](Ticket &t) { t.change = 0; }, "Cambio"},
        {"blank cashier", [](Ticket &t) { t.cashier = QStringLiteral("   "); }, "Le atendió"},
        {"breakdown not asked for", [](Ticket &t) { t.showBreakdownOnReceipt = false; }, "IVA 16%"},
        {"footer switched off",
         [](Ticket &t) {
             BusinessProfile profile;
             // The footer text is filled in on purpose: with the switch off it must still not
             // print, so its absence comes from showFooter and not from a missing text.
             profile.ticketFooter = QStringLiteral("Vuelva pronto");
             profile.receipt.showFooter = false;
             t.profile = profile;
         },
         "Vuelva pronto"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh ticket for each row keeps one row's change from hiding a section that the next
        // row looks for.
        Ticket ticket = sampleTicket();
        row.change(ticket);
        EXPECT_FALSE(rendered(ticket).contains(QString::fromUtf8(row.absent)));
    }
}

TEST(Ticket, printsTheProfileHeaderAndFooterCentred)
{
    Ticket ticket = sampleTicket();
    BusinessProfile profile;
    // Doubled spaces, a tab and outer blanks go in; single spaces must come out. The tax id below
    // is likewise given in lower case and expected in capitals.
    profile.address = QStringLiteral("  Calle   Hidalgo 12,\tCentro ");
    profile.phone = QStringLiteral(" 55 1234 5678 ");
    profile.taxId = QStringLiteral("abc010101xyz");
    profile.ticketFooter = QStringLiteral("  Vuelva pronto ");
    ticket.profile = profile;
    const QStringList lines = rendered(ticket).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.at(1), centredLine(QStringLiteral("Calle Hidalgo 12, Centro"), 32));
    EXPECT_EQ(lines.at(2), centredLine(QStringLiteral("Tel. 55 1234 5678"), 32));
    EXPECT_EQ(lines.at(3), centredLine(QStringLiteral("RFC ABC010101XYZ"), 32));
    // One blank row separates the footer from what precedes it.
    EXPECT_EQ(lines.at(lines.size() - 2), QString());
    // Written out by hand to pin the rounding: 32 - 13 leaves 19 spare columns, of which 9 go to
    // the left, and no padding follows the text.
    EXPECT_EQ(lines.last(), QStringLiteral("         Vuelva pronto"));
}

TEST(Ticket, putsALongFolioOnItsOwnLineRightAligned)
{
    Ticket ticket = sampleTicket();
    // This folio has 29 characters. With "Folio" and a space it would need 35 columns, so the
    // label stands alone and the value is padded with 3 spaces to end at column 32.
    ticket.folio = QStringLiteral("SUCURSAL-CENTRO-CAJA-2-000123");
    const QStringList lines = rendered(ticket).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.at(1), QStringLiteral("Folio"));
    EXPECT_EQ(lines.at(2), QStringLiteral("   SUCURSAL-CENTRO-CAJA-2-000123"));
}

TEST(Ticket, printsForeignTendersInTheirOwnCurrency)
{
    struct Row
    {
        const char *name;
        const char *currency;
        const char *expected;
    };
    const Row rows[] = {
        {"dollars", "USD", "US$20.00 USD (T.C. 17.50)"},
        {"a currency no longer accepted keeps its code", "eur", "20.00 EUR (T.C. 17.50)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Ticket ticket = sampleTicket();
        ticket.tenders = std::vector<ReceiptPayment>{
            {std::nullopt, QStringLiteral("cash"), 3500, QString::fromUtf8(row.currency), 2000, 1750}};
        const QString text = rendered(ticket);
        // The dollar text has 25 characters, so with "Efectivo" and a space it needs 34 columns
        // and cannot share a 32-column row; the euro text needs 31 and can. Joining the helper's
        // lines covers both layouts.
        EXPECT_TRUE(
            text.contains(labelValueLines(QStringLiteral("Efectivo"), QString::fromUtf8(row.expected), 32)
                              .join(QLatin1Char('\n'))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Cambio MXN")));
        // The foreign amount must not be shown as if it were pesos.
        EXPECT_FALSE(text.contains(QStringLiteral("$20.00 MXN")));
    }
}

TEST(Ticket, labelsTendersByMethodWithTheirReference)
{
    Ticket ticket = sampleTicket();
    Payment card = paidBy("card", 10000);
    card.reference = QStringLiteral("Aut. 4411");
    // The card has a known label, while "gift-card" has none and must print as its raw method
    // name. The single search string below also fixes the order: tender, its reference, next
    // tender.
    ticket.payments = {card, paidBy("gift-card", 4297)};
    const QString text = rendered(ticket);
    EXPECT_TRUE(text.contains(twoColumnLine(QStringLiteral("Tarjeta"), QStringLiteral("$100.00"), 32)
                              + QStringLiteral("\nAut. 4411\n")
                              + twoColumnLine(QStringLiteral("gift-card"), QStringLiteral("$42.97"), 32)));
}

TEST(Ticket, keepsEveryLetterOfALongDescription)
{
    Ticket ticket = sampleTicket();
    ticket.lines = {{QStringLiteral("Desengrasante ultraconcentradoparacocinasindustriales 1 L"),
                     QStringLiteral("1"),
                     100,
                     100,
                     {}}};
    const QStringList lines = rendered(ticket).split(QLatin1Char('\n'));
    // The item rows start right after the first full-width rule. If no rule were found, indexOf
    // would give -1 and the comparison would start at the top row.
    const qsizetype first = lines.indexOf(QString(32, QLatin1Char('-'))) + 1;
    // The second word has 39 letters, more than a row holds, so it is cut after 32; the remaining
    // "triales" shares its row with the words that follow. The quantity row comes after the
    // description.
    EXPECT_EQ(lines.mid(first, 4),
              (QStringList{QStringLiteral("Desengrasante"),
                           QStringLiteral("ultraconcentradoparacocinasindus"), QStringLiteral("triales 1 L"),
                           twoColumnLine(QStringLiteral("  1 x $1.00"), QStringLiteral("$1.00"), 32)}));
}

TEST(ReceiptLine, takesQuantityAndDiscountsFromThePricedLine)
{
    Product ham;
    ham.description = QStringLiteral("Jamón");
    ham.unit = QStringLiteral("kg");
    Product soda;
    soda.description = QStringLiteral("Refresco");
    // 0.35 kg at 20000 a kilo gives the 7000 passed in. The quantity is expected with three
    // decimals and its unit, whereas the soda below prints a bare "2".
    const ReceiptLine bulk =
        ReceiptLine::fromPriced(PricedLine{SaleLine(ham, 0.35, 20000), 7000, std::nullopt, 0, 0});
    EXPECT_EQ(bulk.quantity, QStringLiteral("0.350 kg"));
    EXPECT_TRUE(bulk.adjustments.empty());

    const ReceiptLine discounted = ReceiptLine::fromPriced(
        PricedLine{SaleLine(soda, 2, 1800, Discount::amount(300)), 3600, std::nullopt, 300, 50});
    EXPECT_EQ(discounted.quantity, QStringLiteral("2"));
    EXPECT_EQ(discounted.lineTotal, 3600);
    ASSERT_EQ(discounted.adjustments.size(), 1u);
    EXPECT_EQ(discounted.adjustments[0].label, QStringLiteral("Descuento $3.00"));
    // 3600 less the line's own discount of 300. The final 50 passed to PricedLine must not be
    // taken off here, which would give 3250.
    EXPECT_EQ(discounted.adjustments[0].net, 3300);
}

TEST(TaxBreakdownRows, givesBaseAndTaxPerRate)
{
    // Rates are in hundredths of a percent, so 1600 is 16%. The flag on the last rate separates
    // exempt from zero-rated, although both carry no tax.
    const TaxBreakdown breakdown =
        TaxBreakdown::of({TaxedAmount{TaxRate::of(1600), 1000, 160}, TaxedAmount{TaxRate::of(0), 500, 0},
                          TaxedAmount{TaxRate::of(0, true), 200, 0}});
    std::vector<std::pair<QString, qint64>> rows;
    for (const ReceiptRow &row : taxBreakdownRows(breakdown)) {
        rows.emplace_back(row.label, row.amount);
    }
    // Only the 16% rate yields a base row and a tax row; the zero rate and the exempt amount yield
    // one row each. The vector comparison also fixes the order.
    const std::vector<std::pair<QString, qint64>> expected{{QStringLiteral("Base IVA 16%"), 1000},
                                                           {QStringLiteral("IVA 16%"), 160},
                                                           {QStringLiteral("Base Tasa 0%"), 500},
                                                           {QStringLiteral("Exento"), 200}};
    EXPECT_EQ(rows, expected);
}
