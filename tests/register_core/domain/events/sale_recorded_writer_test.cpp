/*
 * Tests the writer of sale payloads mostly through its reader: a SaleRecordedDraft is turned into
 * JSON by saleRecordedPayload and read back with SaleRecorded. One case compares exact text to
 * show which keys are left out, and the last one checks how discountsOf sums up the discounts of
 * split and of lumped sales.
 */
#include "domain/events/sale_recorded_writer.h"

#include "domain/events/sale_recorded.h"

#include <gtest/gtest.h>

namespace {

// The amounts agree with each other. Rice is 2 x 3200 = 6400 less 640, so 5760; with soap at 2000
// the total is 7760, and 10000 handed over leaves 2240 in change. The tax of 794 is the part
// contained in 5760 at 16%. Keep these sums in step when changing a number.
SaleRecordedDraft twoLineSale()
{
    SaleRecordedDraft sale;
    sale.receiptNumber = QStringLiteral("A-000007");
    sale.shiftId = QStringLiteral("s1");
    sale.customerId = QStringLiteral("cl1");
    // The numbers are positional: quantity, unit price, unit cost, discount, tax.
    SaleRecordedLineDraft rice{QStringLiteral("p1"), QStringLiteral("Arroz"), 2.0, 3200, 2150, 640, 794};
    rice.manualDiscount = 640;
    rice.discountLabel = QStringLiteral("10%");
    rice.taxRate = 1600;
    SaleRecordedLineDraft soap{QStringLiteral("p2"), QStringLiteral("Jabón"), 1.0, 2000, 1100, 0, 0};
    soap.promotion = QStringLiteral("2x1");
    soap.taxRate = 0;
    soap.taxExempt = true;
    sale.lines = {rice, soap};
    Payment cash;
    cash.method = QStringLiteral("cash");
    cash.amount = 7760;
    cash.tendered = 10000;
    sale.payments = {cash};
    sale.total = 7760;
    sale.taxTotal = 794;
    sale.change = 2240;
    sale.note = QStringLiteral("Entregar");
    sale.cashierId = QStringLiteral("c1");
    sale.cashierName = QStringLiteral("Ana");
    return sale;
}

} // namespace

TEST(SaleRecordedWriter, theReaderGivesBackWhatWasWritten)
{
    const SaleRecordedDraft written = twoLineSale();
    const SaleRecorded read = SaleRecorded::fromJson(saleRecordedPayload(written));

    EXPECT_EQ(read.receiptNumber(), written.receiptNumber);
    EXPECT_EQ(read.shiftId(), written.shiftId);
    EXPECT_EQ(read.customerId(), written.customerId);
    EXPECT_EQ(read.cashierId(), written.cashierId);
    EXPECT_EQ(read.cashierName(), written.cashierName);
    EXPECT_EQ(read.total(), written.total);
    EXPECT_EQ(read.change(), written.change);
    EXPECT_EQ(read.note(), written.note);
    const std::vector<SaleRecordedLine> lines = read.lines();
    ASSERT_EQ(lines.size(), 2U);
    // Lines are matched by index, so their order has to survive as well.
    for (std::size_t index = 0; index < lines.size(); ++index) {
        SCOPED_TRACE(index);
        const SaleRecordedLineDraft &line = written.lines[index];
        EXPECT_EQ(lines[index].productId, line.productId);
        EXPECT_EQ(lines[index].description, line.description);
        EXPECT_EQ(lines[index].quantity, line.quantity);
        EXPECT_EQ(lines[index].unitPrice, line.unitPrice);
        EXPECT_EQ(lines[index].unitCost, line.unitCost);
        EXPECT_EQ(lines[index].discount, line.discount);
        EXPECT_EQ(lines[index].promotion, line.promotion);
    }
    const std::vector<SaleRecordedPayment> payments = read.payments();
    ASSERT_EQ(payments.size(), 1U);
    EXPECT_EQ(payments.front().method, QStringLiteral("cash"));
    EXPECT_EQ(payments.front().amount, 7760);
    EXPECT_FALSE(payments.front().currency) << "the primary currency is not named";
}

TEST(SaleRecordedWriter, leavesOutWhatTheSaleDoesNotHave)
{
    SaleRecordedDraft sale;
    sale.receiptNumber = QStringLiteral("A-1");
    sale.lines = {SaleRecordedLineDraft{QStringLiteral("p"), QStringLiteral("Pan"), 1.0, 500, 250, 0, 0}};
    // Both labels are set while their discounts are zero, and neither may appear in the text
    // below.
    sale.lines.front().discountLabel = QStringLiteral("10%");
    sale.ticketDiscountLabel = QStringLiteral("$1.00");
    sale.total = 500;
    // Leaving out applies to optional values such as shift, customer and change. An empty payments
    // list and a zero taxTotal, discount or tax are still written.
    EXPECT_EQ(
        saleRecordedPayload(sale).dump(),
        R"({"receiptNumber":"A-1","lines":[{"productId":"p","description":"Pan","quantity":1.0,)"
        R"("unitPrice":500,"unitCost":250,"discount":0,"tax":0}],"payments":[],"total":500,"taxTotal":0})")
        << "a label without its discount is not written";
}

TEST(SaleRecordedWriter, readsTheDiscountsOfANewAndAnOlderSale)
{
    SaleRecordedDraft sale = twoLineSale();
    sale.lines[1].promotionDiscount = 300;
    sale.lines[1].ticketDiscountShare = 100;
    sale.ticketDiscount = 100;
    sale.rounding = -40;
    // The 640 comes from the manual discount of the rice line and the 300 from the promotion on
    // the soap. The ticket discount is reported once as 100, not added again from the line's
    // share.
    const SaleRecordedDiscounts split = SaleRecorded::discountsOf(saleRecordedPayload(sale));
    EXPECT_EQ(split.promotions, 300);
    EXPECT_EQ(split.lineDiscounts, 640);
    EXPECT_EQ(split.ticketDiscount, 100);
    EXPECT_FALSE(split.ticketLabel);
    EXPECT_EQ(split.rounding, -40);

    // The lumps hold 500 without a promotion and 200 with one, and the ticket's 600 is contained
    // in them. It first uses up the 500, leaving 0, then takes the remaining 100 from the
    // promotion's 200, leaving 100.
    const SaleRecordedDiscounts older = SaleRecorded::discountsOf(
        parseJson(R"({"lines":[{"discount":500},{"discount":200,"promotion":"2x1"}],"ticketDiscount":600,)"
                  R"("ticketDiscountLabel":"10%"})"));
    EXPECT_EQ(older.lineDiscounts, 0) << "the ticket discount comes out of the lumped line discounts first";
    EXPECT_EQ(older.promotions, 100);
    EXPECT_EQ(older.ticketDiscount, 600);
    EXPECT_EQ(older.ticketLabel, QStringLiteral("10%"));
    // A payload that is not an object gives zero here, whereas fromJson throws for it.
    EXPECT_EQ(SaleRecorded::discountsOf(Json::array()).promotions, 0);
}
