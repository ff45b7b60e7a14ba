/*
 * Checks the arithmetic and wording of a sale held in memory, with no database: what each refund
 * pays back, how it splits between cash and credit, which status follows, and how times and
 * quantities are written. Small builders make a sale whose total matches its lines, and tests
 * append refunds to it because each new refund is worked out from those already stored on the
 * sale. Amounts are whole cents.
 */
#include "data/history/sale_record.h"

#include "support/local_zone.h"

#include <gtest/gtest.h>

namespace {

// The total is the sum of the net lines plus the rounding, so it is what the customer paid and
// what a full refund must return.
SaleRecord saleOf(std::vector<SoldLine> lines, qint64 rounding = 0)
{
    SaleRecord sale;
    sale.id = QStringLiteral("s1");
    sale.receiptNumber = QStringLiteral("A-1");
    sale.lines = std::move(lines);
    for (const SoldLine &line : sale.lines) {
        sale.total += line.amount();
    }
    sale.total += rounding;
    sale.rounding = rounding;
    return sale;
}

// Nets 3 x 1000 - 100 = 2900, which does not divide evenly by three; the refund tests depend on
// that remainder.
SoldLine threePieces()
{
    return {QStringLiteral("p1"), QStringLiteral("Jabón"), 3, 1000, 100, std::nullopt};
}

// The lines must be in place before the cash is computed, since the refund's total comes from
// them; cash is whatever the credit part leaves.
void addRefund(SaleRecord &sale, const std::vector<RefundLine> &lines, qint64 credit = 0)
{
    RefundRecord refund;
    refund.lines = lines;
    refund.creditAmount = credit;
    refund.cashAmount = refund.total() - credit;
    sale.refunds.push_back(refund);
}

} // namespace

// Each amount is the rounded share of all pieces returned so far, less what was already given
// back. The shares of 2900 are 967, 1933 and 2900, which gives 967, 966 and 967. Rounding each
// piece alone would pay 967 three times, one cent too much. The refund must be added to the sale
// before the next is asked for.
TEST(SaleRecordRefunds, onePieceAtATimeAddsUpToTheLineNet)
{
    SaleRecord sale = saleOf({threePieces()});
    std::vector<qint64> amounts;
    for (int step = 0; step < 3; ++step) {
        const std::vector<RefundLine> lines = sale.refundLinesFor({{QStringLiteral("p1"), 1.0}});
        ASSERT_EQ(lines.size(), 1u);
        amounts.push_back(lines[0].amount);
        addRefund(sale, lines);
    }
    EXPECT_EQ(amounts, (std::vector<qint64>{967, 966, 967}));
    EXPECT_EQ(sale.status(), SaleStatus::refunded);
    EXPECT_FALSE(sale.canBeRefunded());
    EXPECT_EQ(sale.netTotal(), 0);
}

TEST(SaleRecordRefunds, theRefundThatEmptiesTheSaleGivesBackItsRounding)
{
    struct Row
    {
        const char *name;
        qint64 rounding;
        qint64 expected;
    };
    // With a rounding of -40 the customer paid 2860, so returning all three pieces at once gives
    // 2860 and not the line's 2900.
    const Row rows[] = {{"no rounding", 0, 2900}, {"rounding of forty cents", -40, 2860}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SaleRecord sale = saleOf({threePieces()}, row.rounding);
        const std::vector<RefundLine> lines = sale.refundLinesFor({{QStringLiteral("p1"), 3.0}});
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].amount, row.expected);
        EXPECT_EQ(lines[0].amount, sale.total);
    }
}

TEST(SaleRecordRefunds, aPartialRefundKeepsTheRoundingForTheLastOne)
{
    const SoldLine other{QStringLiteral("p2"), QStringLiteral("Sal"), 1, 500, 0, std::nullopt};
    SaleRecord sale = saleOf({threePieces(), other}, -40);
    // This empties the first line but not the sale, so the rounding is held back. The last refund
    // carries it, 500 - 40 = 460, and the two add up to the 3360 paid.
    std::vector<RefundLine> first = sale.refundLinesFor({{QStringLiteral("p1"), 3.0}});
    EXPECT_EQ(first[0].amount, 2900);
    addRefund(sale, first);
    EXPECT_EQ(sale.status(), SaleStatus::partiallyRefunded);
    const std::vector<RefundLine> last = sale.refundLinesFor({{QStringLiteral("p2"), 1.0}});
    EXPECT_EQ(last[0].amount, 460);
}

TEST(SaleRecordRefunds, weighedQuantitiesShareByThousandths)
{
    // The line nets 1.25 x 8000 = 10000, so 0.5 of it is 4000. A quantity of 0.0004 rounds to zero
    // thousandths and earns nothing, and 2 exceeds what was sold, so the share stops at the full
    // 10000.
    const SaleRecord sale =
        saleOf({{QStringLiteral("k1"), QStringLiteral("Queso"), 1.25, 8000, 0, std::nullopt}});
    EXPECT_EQ(sale.refundAmountFor(sale.lines[0], 0.5), 4000);
    EXPECT_EQ(sale.refundAmountFor(sale.lines[0], 0), 0);
    EXPECT_EQ(sale.lines[0].netShare(0.0004), 0);
    EXPECT_EQ(sale.lines[0].netShare(2), 10000);
}

TEST(SaleRecordRefunds, creditGoesBackFirstThenCash)
{
    SaleRecord sale = saleOf({{QStringLiteral("p1"), QStringLiteral("Arroz"), 15, 100, 0, std::nullopt}});
    sale.creditPortion = 1000;
    // The pair is cash first, then credit. Of 1200, the 1000 sold on credit is cancelled first and
    // 200 is paid in cash; once that credit is used up, a further 300 is all cash.
    EXPECT_EQ(sale.splitRefund(1200), std::make_pair(qint64{200}, qint64{1000}));
    addRefund(sale, {{QStringLiteral("p1"), 12, 1200}}, 1000);
    EXPECT_EQ(sale.creditRefundable(), 0);
    EXPECT_EQ(sale.splitRefund(300), std::make_pair(qint64{300}, qint64{0}));
    EXPECT_EQ(sale.splitRefund(0), std::make_pair(qint64{0}, qint64{0}));
    sale.voidedAt = QDateTime::currentDateTime();
    // Without refunds the 1000 of credit would be open again, so the zero that follows comes from
    // the void alone.
    sale.refunds.clear();
    EXPECT_EQ(sale.creditRefundable(), 0);
}

TEST(SaleRecord, statusAndWhatCanBeDone)
{
    SaleRecord sale = saleOf({threePieces()});
    EXPECT_EQ(sale.status(), SaleStatus::completed);
    EXPECT_TRUE(sale.canBeVoided());
    EXPECT_TRUE(sale.canBeRefunded());
    // One piece back is enough to rule out a void, though further refunds remain possible.
    addRefund(sale, {{QStringLiteral("p1"), 1, 967}});
    EXPECT_EQ(sale.status(), SaleStatus::partiallyRefunded);
    EXPECT_FALSE(sale.canBeVoided());
    EXPECT_EQ(sale.netTotal(), 2900 - 967);
    // The refunds are cleared so that the status and the net of 0 below can come only from the
    // void.
    sale.refunds.clear();
    sale.voidedAt = QDateTime::currentDateTime();
    EXPECT_EQ(sale.status(), SaleStatus::voided);
    EXPECT_FALSE(sale.canBeRefunded());
    EXPECT_EQ(sale.netTotal(), 0);
}

TEST(SaleRecord, writesItsTimeTheSpanishWay)
{
    // Must exist before the times are parsed, because text without an offset becomes a local time.
    const LocalZone zone("America/Mexico_City");
    struct Row
    {
        const char *local, *clock, *longDate, *date, *time, *dayMonth;
    };
    // The rows sit at the edges of the twelve-hour clock: five past midnight is 12:05 a. m. and
    // noon is 12:00 p. m. The long date drops the leading zero of the day, while the short forms
    // keep it.
    const Row rows[] = {
        {"2025-03-15T00:05:00", "12:05 a. m.", "15 mar 2025", "2025-03-15", "00:05", "15/03"},
        {"2025-03-15T13:40:00", "1:40 p. m.", "15 mar 2025", "2025-03-15", "13:40", "15/03"},
        {"2025-12-01T12:00:00", "12:00 p. m.", "1 dic 2025", "2025-12-01", "12:00", "01/12"},
        {"2025-01-09T11:59:00", "11:59 a. m.", "9 ene 2025", "2025-01-09", "11:59", "09/01"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.local);
        SaleRecord sale;
        sale.occurredAt = QDateTime::fromString(QString::fromLatin1(row.local), Qt::ISODate);
        EXPECT_EQ(sale.clockText(), QString::fromUtf8(row.clock));
        EXPECT_EQ(sale.longDateText(), QString::fromUtf8(row.longDate));
        EXPECT_EQ(sale.dateText(), QString::fromUtf8(row.date));
        EXPECT_EQ(sale.timeText(), QString::fromUtf8(row.time));
        EXPECT_EQ(sale.dayMonthText(), QString::fromUtf8(row.dayMonth));
    }
}

// Whether a quantity is whole is decided after rounding to thousandths, so 2.0000001 is written as
// 2, while 1.5 gets all three decimals.
TEST(FormatQuantity, wholeWithoutDecimalsElseThree)
{
    EXPECT_EQ(formatSoldQuantity(1), QStringLiteral("1"));
    EXPECT_EQ(formatSoldQuantity(1.5), QStringLiteral("1.500"));
    EXPECT_EQ(formatSoldQuantity(2.0000001), QStringLiteral("2"));
    EXPECT_EQ(formatSoldQuantity(0.125), QStringLiteral("0.125"));
}
