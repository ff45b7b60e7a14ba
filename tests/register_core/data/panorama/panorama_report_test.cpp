/*
 * Checks the dashboard's figures on sales built in memory, with the moment taken as now passed in.
 * computePanorama turns sales, period, now and home currency into a report; the helpers derive
 * margins, comparisons and labels from that report or from plain values. Times are written as
 * local texts, so a test whose result depends on the date or hour needs its LocalZone in place
 * before it builds a sale. Truncation, rounding, ties and empty input are among the cases.
 */
#include "data/panorama/panorama_report.h"

#include "data/panorama/panorama_rankings.h"
#include "support/local_zone.h"
#include "support/sale_payloads.h"

#include <gtest/gtest.h>

namespace {

Timestamp atLocal(const char *localText)
{
    // A text without Z or offset is read in the local zone, so it stands for another instant under
    // another LocalZone.
    return Timestamp::parseIso(QString::fromLatin1(localText));
}

PanoramaSale saleOf(const char *when, qint64 total, Json extra = Json::object())
{
    Json payload{{"total", total}};
    // Keys in extra are written over the payload, so a total given there would replace the
    // argument.
    for (auto &[key, value] : extra.items()) {
        payload[key] = value;
    }
    return {atLocal(when), payload};
}

std::vector<qint64> present(const std::vector<std::optional<qint64>> &values)
{
    std::vector<qint64> kept;
    for (const std::optional<qint64> &value : values) {
        // An absent value becomes -1, which keeps an hour still to come distinct from one that
        // sold nothing.
        kept.push_back(value.value_or(-1));
    }
    return kept;
}

class PanoramaFigures : public ::testing::Test
{
protected:
    // Constructed with the fixture, so it precedes each atLocal call in a test body.
    LocalZone zone{"America/Mexico_City"};
    const QString pesos = QStringLiteral("MXN");
};

} // namespace

// Monday 30 March 2026, 10:30: four earlier Mondays in the history, one of them without a sale at 9.
TEST_F(PanoramaFigures, expectsPerHourTheHistorysSalesOverTheDistinctDatesOfThatWeekday)
{
    // Today's own sales stay out of the expectation: with the 200 at 9 it would be 351 / 5 = 70
    // instead of 151 / 4 = 37.
    const std::vector<PanoramaSale> sales = {
        saleOf("2026-02-09T09:10:00", 100), saleOf("2026-02-16T09:40:00", 51),
        saleOf("2026-02-23T14:00:00", 10),  saleOf("2026-03-02T18:00:00", 20),
        saleOf("2026-02-10T09:00:00", 999), // a Tuesday: not a Monday's history
        saleOf("2026-03-30T09:05:00", 200), saleOf("2026-03-30T10:20:00", 300),
        saleOf("2026-03-30T10:29:00", 1),
    };
    const PanoramaReport report =
        computePanorama(sales, PanoramaPeriod::today, atLocal("2026-03-30T10:30:00"), pesos);

    // slot subtracts 8 and is valid only on an axis that begins there; the assertions end the test
    // before a wrong index is used.
    ASSERT_EQ(report.hours.front(), 8);
    ASSERT_EQ(report.hours.back(), 20);
    const auto slot = [&report](int hour) { return static_cast<size_t>(hour - 8); };
    EXPECT_EQ(report.expected[slot(9)], 37); // 151 / 4, truncated
    EXPECT_EQ(report.expected[slot(14)], 2); // 10 / 4
    EXPECT_EQ(report.expected[slot(18)], 5); // 20 / 4
    EXPECT_EQ(report.expectedSoFar, 37);     // hours up to 10 only
    // Hours 8 to 10 have begun and hold a figure, 300 + 1 in the running one; 11 to 20 are absent.
    EXPECT_EQ(present(report.actual),
              (std::vector<qint64>{0, 200, 301, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(report.labels.front(), QStringLiteral("8 a. m."));
    EXPECT_EQ(report.labels[slot(12)], QStringLiteral("12 p. m."));
    EXPECT_EQ(report.labels.back(), QStringLiteral("8 p. m."));
    EXPECT_EQ(report.total, 501);
    EXPECT_EQ(report.tickets, 3);
    EXPECT_EQ(report.peakHour, 10);
    // The 501 is set against the 37 expected so far, not the whole day's 37 + 2 + 5 = 44: 501 / 37
    // - 1 is about 12.54, or 1254 %.
    ASSERT_TRUE(panoramaAgainstExpected(report).has_value());
    EXPECT_NEAR(*panoramaAgainstExpected(report), (501.0 / 37.0 - 1) * 100, 1e-9);
}

TEST_F(PanoramaFigures, withoutSalesShowsTheDefaultAxisAndNoComparison)
{
    const PanoramaReport report =
        computePanorama({}, PanoramaPeriod::today, atLocal("2026-03-30T10:30:00"), pesos);

    EXPECT_EQ(report.hours, (std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    // With nothing expected there is no divisor, so the comparison is absent rather than 0. The
    // margin is absent without sales too, while the average ticket falls back to 0.
    EXPECT_EQ(report.expectedSoFar, 0);
    EXPECT_FALSE(panoramaAgainstExpected(report).has_value());
    EXPECT_FALSE(panoramaMargin(report).has_value());
    EXPECT_FALSE(report.peakHour.has_value());
    EXPECT_FALSE(report.previousMargin.has_value());
    EXPECT_EQ(panoramaAverageTicket(report), 0);
    EXPECT_EQ(present(report.actual), (std::vector<qint64>{0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    // Without foreign takings the figure still names a currency, and the heat table below keeps
    // its full shape of 7 weekdays by 13 hours.
    EXPECT_EQ(panoramaForeignFigure(report), std::make_pair(QStringLiteral("USD"), qint64{0}));
    ASSERT_EQ(report.heat.size(), 7U);
    EXPECT_EQ(report.heat[0].size(), 13U);
}

TEST_F(PanoramaFigures, anEarlySaleAnywhereWidensTheAxisForEveryPeriodAndTheHeatTable)
{
    // 5 January is a Monday as well: its sale moves the axis to 6, but if the heat table counted
    // it, Monday's first cell would be 1.
    const std::vector<PanoramaSale> sales = {saleOf("2026-01-05T06:15:00", 100),
                                             saleOf("2026-03-28T06:15:00", 100),
                                             saleOf("2026-03-30T21:05:00", 100)};
    for (PanoramaPeriod period : {PanoramaPeriod::today, PanoramaPeriod::week, PanoramaPeriod::month}) {
        const PanoramaReport report = computePanorama(sales, period, atLocal("2026-03-30T22:00:00"), pesos);
        EXPECT_EQ(report.hours.front(), 6);
        EXPECT_EQ(report.hours.back(), 21);
        // Rows start at Monday, columns at the axis's first hour: 21 - 6 + 1 = 16 columns, with 9
        // p.m. in column 15.
        ASSERT_EQ(report.heat[5].size(), 16U);
        EXPECT_EQ(report.heat[5][0], 1); // Saturday 28 March, 6 a.m.; January is beyond 30 days
        EXPECT_EQ(report.heat[0][0], 0);
        EXPECT_EQ(report.heat[0][15], 1); // Monday 30 March, 9 p.m.
    }
    EXPECT_EQ(panoramaHoursOf(sales).front(), 6);
}

TEST_F(PanoramaFigures, countsTotalsProfitCashiersAndForeignTakingsOfThePeriodOnly)
{
    // amount is in pesos and amountInCurrency in the payment's own currency. The MXN card payment
    // must not appear among the foreign takings.
    const Json usdCash{
        {"method", "cash"}, {"amount", 38000}, {"currency", "USD"}, {"amountInCurrency", 2000}};
    const Json pesoCard{
        {"method", "card"}, {"amount", 1000}, {"currency", "MXN"}, {"amountInCurrency", 1000}};
    const Json eurCash{{"method", "cash"}, {"amount", 500}, {"currency", "EUR"}, {"amountInCurrency", 2.9}};
    // A string among the lines adds no cost, and a cashier name that is a number counts as no
    // name.
    const std::vector<PanoramaSale> sales = {
        // the day before: previous period, 1000 sold at a cost of 600
        saleOf("2026-03-29T12:00:00", 1000,
               {{"lines", Json::array({saleLine("p", "Pan", 2.0, 500, 0, 300)})}, {"cashierName", "Eva"}}),
        saleOf("2026-03-30T09:00:00", 39000,
               {{"payments", Json::array({eurCash, usdCash, pesoCard})},
                {"lines", Json::array({saleLine("q", "Queso", 1.5, 3333, 0, 3333), "not a line"})},
                {"cashierName", "Ana"}}),
        saleOf("2026-03-30T09:30:00", 1000, {{"cashierName", 7}}),
        saleOf("2026-03-30T10:00:00", 500, {{"cashierName", "Ana"}}),
    };
    const PanoramaReport report =
        computePanorama(sales, PanoramaPeriod::today, atLocal("2026-03-30T10:30:00"), pesos);

    EXPECT_EQ(report.total, 40500);
    EXPECT_EQ(report.tickets, 3);
    EXPECT_EQ(report.profit, 40500 - 5000); // 1.5 × 3333 = 4999.5, rounded to 5000
    ASSERT_TRUE(report.previousMargin.has_value());
    // (1000 - 2 × 300) / 1000, from the day before.
    EXPECT_DOUBLE_EQ(*report.previousMargin, 40.0);
    // 2.9 is truncated to 2, not rounded.
    EXPECT_EQ(report.foreign, (std::vector<std::pair<QString, qint64>>{{QStringLiteral("EUR"), 2},
                                                                       {QStringLiteral("USD"), 2000}}));
    // Dollars are found by currency wherever they stand in the list, while the foreign figure is
    // the EUR entry in front, although USD is larger.
    EXPECT_EQ(panoramaDollars(report), 2000);
    EXPECT_EQ(panoramaForeignFigure(report).first, QStringLiteral("EUR"));
    ASSERT_EQ(report.cashiers.size(), 2U);
    // 39000 + 500 over two tickets; Eva sold only the day before and is not listed.
    EXPECT_EQ(report.cashiers[0].name, QStringLiteral("Ana"));
    EXPECT_EQ(report.cashiers[0].sales, 39500);
    EXPECT_EQ(report.cashiers[0].tickets, 2);
    EXPECT_EQ(report.cashiers[1].name, QStringLiteral("Sin nombre"));
    EXPECT_EQ(panoramaAverageTicket(report), 13500);
    EXPECT_TRUE(panoramaMarginFavourable(report)); // 87.7 % against 40 %
}

TEST_F(PanoramaFigures, aPreviousPeriodWithoutSalesHasNoMarginWhateverItsCosts)
{
    // The day before sold 0 at a cost of 2 × 300 = 600, and a margin on it would divide by zero.
    const std::vector<PanoramaSale> sales = {
        saleOf("2026-03-29T12:00:00", 0, {{"lines", Json::array({saleLine("p", "Pan", 2.0, 0, 0, 300)})}}),
        saleOf("2026-03-30T09:00:00", 1000,
               {{"lines", Json::array({saleLine("p", "Pan", 1.0, 1000, 0, 300)})}}),
    };
    const PanoramaReport report =
        computePanorama(sales, PanoramaPeriod::today, atLocal("2026-03-30T10:30:00"), pesos);
    EXPECT_FALSE(report.previousMargin.has_value());
    EXPECT_DOUBLE_EQ(*panoramaMargin(report), 70.0);
    // Even 70 % is not favourable without a previous margin to compare it with.
    EXPECT_FALSE(panoramaMarginFavourable(report));
}

TEST_F(PanoramaFigures, thePeakHourIsTheLargestAndOnATieTheFirstToAppear)
{
    // 11 and 9 tie at 300, the latter as 200 + 100. 11 wins because its sale comes first in the
    // list, so the result depends on the order of the sales passed in, not on the clock.
    const std::vector<PanoramaSale> sales = {
        saleOf("2026-03-30T11:10:00", 300), saleOf("2026-03-30T09:10:00", 200),
        saleOf("2026-03-30T09:20:00", 100), saleOf("2026-03-30T10:10:00", 299)};
    EXPECT_EQ(computePanorama(sales, PanoramaPeriod::today, atLocal("2026-03-30T12:00:00"), pesos).peakHour,
              11);
}

TEST_F(PanoramaFigures, daysRunTwentyFourHoursFromTheFirstMidnightAndTodayCountsInFull)
{
    const std::vector<PanoramaSale> sales = {
        saleOf("2026-03-23T23:59:00", 7), // just before the week
        saleOf("2026-03-24T00:00:00", 100), saleOf("2026-03-30T23:30:00", 50),
        // a Monday's history: 900 at 9 and 60 at 20 on one Monday
        saleOf("2026-03-16T09:00:00", 900), saleOf("2026-03-16T20:00:00", 60)};
    const PanoramaReport week =
        computePanorama(sales, PanoramaPeriod::week, atLocal("2026-03-30T10:30:00"), pesos);

    EXPECT_EQ(week.labels, (std::vector<QString>{QStringLiteral("Mar 24"), QStringLiteral("Mié 25"),
                                                 QStringLiteral("Jue 26"), QStringLiteral("Vie 27"),
                                                 QString::fromUtf8("Sáb 28"), QStringLiteral("Dom 29"),
                                                 QStringLiteral("Hoy")}));
    // The 50 was sold at 23:30, after the 10:30 passed as now, and still counts because the last
    // day runs to its end.
    EXPECT_EQ(present(week.actual), (std::vector<qint64>{100, 0, 0, 0, 0, 0, 50}));
    // Mondays 16 and 23: (900 at 9 + 60 at 20 + 7 at 23) over 2 dates, hour by hour
    EXPECT_EQ(week.expected.back(), 450 + 30 + 3);
    EXPECT_EQ(week.expected.front(), 0);
    // Unlike the today period, the expectation is not cut at the current hour: today's 483 counts
    // whole, and the other days have no history and add 0.
    EXPECT_EQ(week.expectedSoFar, 483);
    EXPECT_EQ(week.total, 150);

    const PanoramaReport month =
        computePanorama(sales, PanoramaPeriod::month, atLocal("2026-03-30T10:30:00"), pesos);
    // Thirty days ending with today reach back from 30 March to 1 March; here the last label is a
    // date, not Hoy.
    ASSERT_EQ(month.labels.size(), 30U);
    EXPECT_EQ(month.labels.front(), QStringLiteral("1/3"));
    EXPECT_EQ(month.labels.back(), QStringLiteral("30/3"));
}

// Across the spring change, a "day" of the week is 24 hours counted from today's midnight, so the
// first day of the week begins at 23:00 of the day before in winter time.
TEST(PanoramaDaylightSaving, periodsAreWholeDaysCountedBackFromTodaysMidnight)
{
    // Must come before the sales, whose texts atLocal reads in this zone.
    LocalZone zone{"Europe/Madrid"};
    const std::vector<PanoramaSale> sales = {
        saleOf("2026-03-24T22:30:00", 1), saleOf("2026-03-24T23:30:00", 10),
        saleOf("2026-03-29T12:00:00", 100), saleOf("2026-03-31T08:00:00", 1000)};
    // Clocks go forward on 29 March. Midnight of the 31st is 22:00 UTC the day before, and six
    // times 24 hours earlier is 23:00 local on the 24th: the 22:30 sale falls out and the 23:30
    // one in, so 10 + 100 + 1000 = 1110.
    const PanoramaReport week =
        computePanorama(sales, PanoramaPeriod::week, atLocal("2026-03-31T10:00:00"), QStringLiteral("EUR"));

    EXPECT_EQ(week.total, 1110);
    // The label takes the date on which the 24 hours begin, though only their first hour lies on
    // it.
    EXPECT_EQ(week.labels.front(), QStringLiteral("Mar 24"));
    EXPECT_EQ(present(week.actual), (std::vector<qint64>{10, 0, 0, 0, 100, 0, 1000}));
    const auto [from, to] = panoramaRange(PanoramaPeriod::week, atLocal("2026-03-31T10:00:00"));
    EXPECT_EQ(from, Timestamp::parseIso(QStringLiteral("2026-03-24T22:00:00Z")));
    EXPECT_EQ(to, Timestamp::parseIso(QStringLiteral("2026-03-31T22:00:00Z")));
}

TEST(PanoramaPayday, countsTheDaysToTheFifteenthOrTheMonthsLastDay)
{
    struct Row
    {
        QDate day;
        int days;
    };
    // On the 15th and on the last day itself the answer is 0. From the 16th the month's length
    // decides: 29 - 16 = 13 in the leap year 2024, 28 - 16 = 12 in 2026.
    const Row rows[] = {{QDate(2026, 3, 31), 0}, {QDate(2024, 2, 16), 13}, {QDate(2026, 2, 16), 12},
                        {QDate(2026, 3, 15), 0}, {QDate(2026, 3, 14), 1},  {QDate(2026, 3, 1), 14}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.day.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(panoramaDaysToPayday(row.day), row.days);
    }
}

TEST(PanoramaHeat, fiveLevelsFromTheLightest)
{
    struct Row
    {
        int count, max, level;
    };
    // The levels are fifths of the largest count, upper bound included: out of 10, 2 is still
    // level 0, 3 starts level 1, 8 ends level 3 and 9 starts level 4. A largest count of 0 gives
    // level 0.
    const Row rows[] = {{0, 0, 0},   {0, 10, 0}, {1, 10, 0}, {2, 10, 0}, {3, 10, 1},
                        {10, 10, 4}, {1, 1, 4},  {9, 10, 4}, {8, 10, 3}};
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.count << " of " << row.max);
        EXPECT_EQ(panoramaHeatLevel(row.count, row.max), row.level);
    }
}

TEST(PanoramaRankings, amountsSharesAndBarsOfLinesAndPayments)
{
    // 1.5 × 3333 = 4999.5 rounds to 5000, a discount of 120 leaves 4880, and a line without a
    // price is worth 0.
    EXPECT_EQ(panoramaLineAmount(saleLine("q", "Queso", 1.5, 3333)), 5000);
    EXPECT_EQ(panoramaLineAmount(saleLine("q", "Queso", 1.5, 3333, 120)), 4880);
    EXPECT_EQ(panoramaLineAmount(Json{{"quantity", 2}}), 0);

    const Json usd{{"method", "cash"}, {"amount", 38000}, {"currency", "USD"}, {"amountInCurrency", 2000}};
    const std::vector<PanoramaSale> sales = {
        {atLocal("2026-03-30T09:00:00"),
         Json{{"payments",
               Json::array({usd, Json{{"amount", 2000}}, Json{{"method", "card"}, {"amount", 60000}},
                            Json{{"method", "crypto"}, {"amount", 100}}})}}}};
    const std::vector<PanoramaRanked> methods = panoramaMethods(sales);
    ASSERT_EQ(methods.size(), 3U);
    EXPECT_EQ(methods[0].label, QStringLiteral("Tarjeta"));
    EXPECT_EQ(methods[1].label, QStringLiteral("Efectivo"));
    // The dollars count by their peso amount, 38000, and the 2000 paid without a method is taken
    // as cash.
    EXPECT_EQ(methods[1].amount, 40000);
    EXPECT_EQ(methods[2].label, QStringLiteral("crypto"));
    // Shares are whole percents of 100100: 59.94, 39.96 and 0.1 round to 60, 40 and 0. Bars are
    // measured against the largest amount instead, so the first is 1.
    EXPECT_EQ(panoramaShares(methods), (std::vector<int>{60, 40, 0}));
    EXPECT_EQ(panoramaBarLengths(methods), (std::vector<double>{1.0, 40000.0 / 60000.0, 100.0 / 60000.0}));
    // When all amounts are 0, share and bar are 0 instead of a division by zero.
    EXPECT_EQ(panoramaShares({{QStringLiteral("a"), 0}}), (std::vector<int>{0}));
    EXPECT_EQ(panoramaBarLengths({{QStringLiteral("a"), 0}}), (std::vector<double>{0.0}));
}

TEST(PanoramaLabels, hoursInLongAndShortForm)
{
    struct Row
    {
        int hour;
        const char *label, *shortLabel;
    };
    // Hours after noon lose 12, so 15 becomes 3, while 0 stays 0 and 12 stays 12.
    const Row rows[] = {
        {0, "0 a. m.", "0a"}, {9, "9 a. m.", "9a"}, {12, "12 p. m.", "12p"}, {15, "3 p. m.", "3p"}};
    for (const Row &row : rows) {
        EXPECT_EQ(panoramaHourLabel(row.hour), QString::fromLatin1(row.label));
        EXPECT_EQ(panoramaShortHourLabel(row.hour), QString::fromLatin1(row.shortLabel));
    }
    // A whole quantity drops its decimals; a fractional one is shown with two.
    EXPECT_EQ(panoramaQuantityText(3.0), QStringLiteral("3"));
    EXPECT_EQ(panoramaQuantityText(1.5), QStringLiteral("1.50"));
}
