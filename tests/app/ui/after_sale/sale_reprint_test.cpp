/*
 * Turns stored sales into reprint tickets and checks them twice over: as Ticket fields and as the
 * ESC/POS bytes sent to a printer. The tests start from storedSale(), change the payload or the
 * refunds, and pass the result to reprintTicketOf() with shopContext(). printed() renders the
 * ticket, and hasText() looks for a string in the bytes. What the sale recorded in its payload,
 * such as cash tendered, split discounts or foreign currency, has to come out again unchanged.
 * Amounts are whole cents.
 */
#include "ui/after_sale/sale_reprint.h"

#include "domain/cash/currency_catalog.h"
#include "domain/sale/tax_breakdown.h"
#include "support/test_files.h"
#include "ticket/escpos_builder.h"
#include "ticket/escpos_documents.h"
#include "ticket/ticket.h"

#include <gtest/gtest.h>

namespace {

// A stored sale of 2 × "Arroz" at 150.00 and 0.75 kg of "Queso" at 250.00, paid 500.00 cash for
// 487.50; its payload is what the sale recorded.
SaleRecord storedSale()
{
    // Two pieces at 15000 are 30000 and 0.75 kg at 25000 is 18750, together 48750. The customer
    // handed over 50000, hence the change of 1250. The tendered sum appears only in the payload,
    // not in sale.payments.
    SaleRecord sale;
    sale.id = QStringLiteral("ev-1");
    sale.receiptNumber = QStringLiteral("A-0042");
    sale.occurredAt = QDateTime(QDate(2026, 3, 7), QTime(14, 5));
    sale.lines = {{QStringLiteral("p1"), QStringLiteral("Arroz"), 2, 15000, 0, {}},
                  {QStringLiteral("p2"), QStringLiteral("Queso"), 0.75, 25000, 0, {}}};
    sale.total = 48750;
    sale.payments = {{QStringLiteral("cash"), 48750, {}}};
    sale.payload = Json{
        {"lines",
         Json::array(
             {Json{{"productId", "p1"}, {"description", "Arroz"}, {"quantity", 2}, {"unitPrice", 15000}},
              Json{
                  {"productId", "p2"}, {"description", "Queso"}, {"quantity", 0.75}, {"unitPrice", 25000}}})},
        {"payments", Json::array({Json{{"method", "cash"}, {"amount", 48750}, {"tendered", 50000}}})},
        {"total", 48750},
        {"change", 1250}};
    return sale;
}

ReprintContext shopContext()
{
    ReprintContext context;
    context.businessName = QStringLiteral("Abarrotes Lupita");
    // Only p2 is sold by weight; any other product counts as pieces. This decides whether a
    // quantity prints as "0.750 kg" or as a bare "2".
    context.unitOf = [](const QString &productId) -> std::optional<QString> {
        return productId == QStringLiteral("p2") ? QStringLiteral("kg") : QStringLiteral("piece");
    };
    // The placeholder is replaced with the receipt number when the ticket is built.
    context.invoiceLegend = QStringLiteral("Factura: folio {folio}");
    return context;
}

// Renders with default printer options, so the bytes depend on the ticket alone.
QByteArray printed(const Ticket &ticket)
{
    const CurrencyCatalog currencies;
    return escPosTicket(ticket, EscPosOptions{}, currencies);
}

// The text is encoded as the printer receives it, since a UTF-8 search would miss accented words
// such as "DEVOLUCIÓN". The match needs consecutive bytes, so text that the layout breaks over two
// lines is not found.
bool hasText(const QByteArray &bytes, const QString &text)
{
    return bytes.contains(encodeForPrinter(text, EscPosCodePage::cp850));
}

} // namespace

TEST(SaleReprint, theFolioSaysWhatHappenedAndOnlyALiveSaleOffersItsInvoice)
{
    SaleRecord partly = storedSale();
    // One of the two pieces of p1 comes back, so the sale is only partly refunded.
    partly.refunds.push_back({QDateTime(QDate(2026, 3, 8), QTime(9, 0)),
                              {{QStringLiteral("p1"), 1, 15000}},
                              std::nullopt,
                              0,
                              15000,
                              std::nullopt,
                              std::nullopt});
    SaleRecord whole = storedSale();
    // Both lines return in full, 30000 + 18750 = 48750, which makes the refund a whole one.
    whole.refunds.push_back({QDateTime(QDate(2026, 3, 8), QTime(9, 0)),
                             {{QStringLiteral("p1"), 2, 30000}, {QStringLiteral("p2"), 0.75, 18750}},
                             std::nullopt,
                             0,
                             48750,
                             std::nullopt,
                             std::nullopt});
    SaleRecord voided = storedSale();
    voided.voidedAt = QDateTime(QDate(2026, 3, 8), QTime(9, 0));

    struct Row
    {
        const char *name;
        SaleRecord sale;
        const char *folio;
        // Tells whether the invoice legend is expected. Only the voided sale loses it; a refunded
        // sale keeps it, even when everything came back.
        bool legend;
    };
    const Row rows[] = {{"completed", storedSale(), "A-0042", true},
                        {"partly refunded", partly, "A-0042 CON DEVOLUCIÓN", true},
                        {"wholly refunded", whole, "A-0042 DEVUELTA", true},
                        {"voided", voided, "A-0042 CANCELADA", false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes = printed(reprintTicketOf(row.sale, shopContext()));
        EXPECT_EQ(reprintFolioOf(row.sale), QString::fromUtf8(row.folio));
        EXPECT_TRUE(hasText(bytes, QString::fromUtf8(row.folio)));
        // The legend names the bare receipt number, never the status after it.
        EXPECT_EQ(hasText(bytes, QStringLiteral("Factura: folio A-0042")), row.legend);
        EXPECT_FALSE(hasText(bytes, QStringLiteral("{folio}")));
        // The trailing space matters: a status printed after the number in the legend would begin
        // with it.
        EXPECT_FALSE(hasText(bytes, QStringLiteral("folio A-0042 ")));
    }
}

TEST(SaleReprint, printsWhatWasHandedOverAndWeighedAsTheSaleRecordedIt)
{
    const Ticket ticket = reprintTicketOf(storedSale(), shopContext());
    ASSERT_TRUE(ticket.tenders);
    ASSERT_EQ(ticket.tenders->size(), 1U);
    EXPECT_EQ(ticket.tenders->front().amount, 50000) << "tendered, not the 487.50 kept";
    EXPECT_EQ(ticket.change, 1250);
    ASSERT_EQ(ticket.lines.size(), 2U);
    // Pieces print as a bare number, while a weight gets three decimals and its unit.
    EXPECT_EQ(ticket.lines[0].quantity, QStringLiteral("2"));
    EXPECT_EQ(ticket.lines[1].quantity, QStringLiteral("0.750 kg"));
    // The line total is worked out from quantity and price: 0.75 × 25000 = 18750.
    EXPECT_EQ(ticket.lines[1].lineTotal, 18750);
    const QByteArray bytes = printed(ticket);
    EXPECT_TRUE(hasText(bytes, QStringLiteral("0.750 kg")));
    EXPECT_TRUE(hasText(bytes, QStringLiteral("500.00")));
    // Either form of the shop name is accepted, as written or in capitals.
    EXPECT_TRUE(hasText(bytes, QStringLiteral("Abarrotes Lupita"))
                || hasText(bytes, QStringLiteral("ABARROTES")));
}

TEST(SaleReprint, theDiscountsUnderTheSubtotalAreThoseTheSaleRecorded)
{
    // Only the payload gets discounts; sale.total stays at 48750, so this test speaks for the
    // adjustment rows and not for the sums.
    SaleRecord sale = storedSale();
    sale.payload["lines"][0]["promotion"] = "2x1 arroz";
    sale.payload["lines"][0]["promotionDiscount"] = 1500;
    sale.payload["lines"][1]["manualDiscount"] = 750;
    // A line's share of the ticket discount must not be counted as a line discount. The line row
    // therefore shows 750 and not 1750, and the 1000 appears once, in the row for the ticket.
    sale.payload["lines"][1]["ticketDiscountShare"] = 1000;
    sale.payload["ticketDiscount"] = 1000;
    sale.payload["ticketDiscountLabel"] = "Cliente frecuente";
    sale.payload["rounding"] = -50;

    const Ticket ticket = reprintTicketOf(sale, shopContext());
    std::vector<std::pair<QString, qint64>> rows;
    for (const ReceiptAdjustment &row : ticket.adjustments) {
        rows.emplace_back(row.label, row.amount);
    }
    // The order is part of the check: promotions, line discounts, ticket discount, rounding.
    // Amounts that lower the total are negative.
    EXPECT_EQ(rows,
              (std::vector<std::pair<QString, qint64>>{{QStringLiteral("Promociones"), -1500},
                                                       {QStringLiteral("Descuentos por partida"), -750},
                                                       {QStringLiteral("Descuento Cliente frecuente"), -1000},
                                                       {QStringLiteral("Redondeo"), -50}}));
    EXPECT_TRUE(hasText(printed(ticket), QStringLiteral("Descuentos por partida")));
    EXPECT_TRUE(reprintTicketOf(storedSale(), shopContext()).adjustments.empty())
        << "a sale without discounts prints no summary";
}

TEST(SaleReprint, aForeignTenderKeepsItsCurrencyAmountAndRate)
{
    SaleRecord sale = storedSale();
    // The first payment lacks "amountInCurrency", so the tendered 3000 has to serve as the dollar
    // amount. The second carries nothing but an amount, which tests the defaults: cash, no
    // currency and no foreign amount.
    sale.payload["payments"] = Json::array({Json{{"method", "cash"},
                                                 {"amount", 48750},
                                                 {"currency", "USD"},
                                                 {"tendered", 3000},
                                                 {"exchangeRate", 1750}},
                                            Json{{"amount", 100.9}}});
    const Ticket ticket = reprintTicketOf(sale, shopContext());
    ASSERT_TRUE(ticket.tenders);
    ASSERT_EQ(ticket.tenders->size(), 2U);
    const ReceiptPayment &dollars = ticket.tenders->at(0);
    EXPECT_EQ(dollars.currency, QStringLiteral("USD"));
    EXPECT_EQ(dollars.foreignAmount, 3000) << "the tendered dollars stand for the amount in the currency";
    EXPECT_EQ(dollars.exchangeRate, 1750);
    const ReceiptPayment &bare = ticket.tenders->at(1);
    EXPECT_EQ(bare.method, QStringLiteral("cash"));
    // 100.9 becomes 100, where rounding would have given 101.
    EXPECT_EQ(bare.amount, 100) << "a fractional amount is truncated";
    EXPECT_FALSE(bare.currency);
    EXPECT_FALSE(bare.foreignAmount);
}

namespace {

// A sale of this build's shape: each line's discount split by kind, a discount of the whole
// ticket, a rounding, cash handed over with change, a card with its authorisation, dollars at a
// rate, a note and the tax breakdown, as the sale recorded them.
SaleRecord saleWithEverything()
{
    // Only the payload and the total are replaced; the other fields stay as storedSale() set them.
    SaleRecord sale = storedSale();
    // Each line's discount is the sum of its parts: 1500 + 500 = 2000 for p1 and 750 + 500 = 1250
    // for p2. The two shares of 500 make up the ticket discount of 1000. The payments add up to
    // the total, 20000 + 14000 + 10200 = 44200, with 600 in dollars at a rate of 1700 giving
    // 10200. The change is 25000 - 20000 = 5000.
    sale.payload =
        Json{{"receiptNumber", "A-0042"},
             {"lines", Json::array({Json{{"productId", "p1"},
                                         {"description", "Arroz"},
                                         {"quantity", 2},
                                         {"unitPrice", 15000},
                                         {"discount", 2000},
                                         {"promotion", "2x1 arroz"},
                                         {"promotionDiscount", 1500},
                                         {"ticketDiscountShare", 500}},
                                    Json{{"productId", "p2"},
                                         {"description", "Queso"},
                                         {"quantity", 0.75},
                                         {"unitPrice", 25000},
                                         {"discount", 1250},
                                         {"manualDiscount", 750},
                                         {"discountLabel", "cliente"},
                                         {"ticketDiscountShare", 500}}})},
             {"total", 44200},
             {"ticketDiscount", 1000},
             {"ticketDiscountLabel", "Cliente frecuente"},
             {"rounding", -50},
             {"payments", Json::array({Json{{"method", "cash"}, {"amount", 20000}, {"tendered", 25000}},
                                       Json{{"method", "card"}, {"amount", 14000}, {"reference", "483920"}},
                                       Json{{"method", "cash"},
                                            {"amount", 10200},
                                            {"currency", "USD"},
                                            {"amountInCurrency", 600},
                                            {"exchangeRate", 1700}}})},
             {"change", 5000},
             {"note", "Entregar mañana"},
             {"taxBreakdown", TaxBreakdown::of({TaxedAmount::extract(44200, TaxRate::of(1600))}).toJson()}};
    sale.total = 44200;
    return sale;
}

} // namespace

// The reprint reads the sale through its typed reader and prints the very bytes it printed when it
// read the payload field by field.
TEST(SaleReprint, aSaleWithSplitDiscountsAndCashHandedOverReprintsByteForByte)
{
    // The expected bytes are stored as hex text over several lines, joined here before decoding.
    QByteArray hex;
    for (const QByteArray &line :
         testFileBytes(QStringLiteral("app/ui/after_sale/fixtures/reprint_split_discounts.hex"))
             .split('\n')) {
        // Lines that start with '#' are notes in the fixture. They must be left out, because
        // fromHex() skips characters that are not hex digits but would take letters such as "a" or
        // "e" in a note for data.
        if (!line.startsWith('#')) {
            hex += line.trimmed();
        }
    }
    const QByteArray expected = QByteArray::fromHex(hex);
    // An unreadable or empty fixture stops the test here with a clear cause, before the
    // comparison.
    ASSERT_FALSE(expected.isEmpty());
    // Any change to layout, wording or printer commands fails this check, so an intended change
    // needs a new fixture as well.
    EXPECT_EQ(printed(reprintTicketOf(saleWithEverything(), shopContext())), expected);
}

// A reprint shows the tax breakdown the sale recorded when the receipt shows it.
TEST(SaleReprint, theTaxBreakdownTheSaleRecordedIsPrintedAgain)
{
    ReprintContext context = shopContext();
    // The breakdown is printed on request, so the flag is set on top of the usual shop context.
    context.showTaxBreakdown = true;
    const Ticket ticket = reprintTicketOf(saleWithEverything(), context);
    ASSERT_EQ(ticket.taxBreakdown.groups().size(), 1U);
    // The tax is contained in the total: 44200 × 16 / 116 = 6096.55, rounded to 6097.
    EXPECT_EQ(ticket.taxBreakdown.taxTotal(), 6097);
    EXPECT_TRUE(hasText(printed(ticket), QStringLiteral("Base ")));
}
