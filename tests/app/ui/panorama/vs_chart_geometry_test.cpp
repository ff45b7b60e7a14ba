/*
 * Checks the numbers and texts behind a two-series money chart without drawing anything. Geometry
 * is built from optional actual values, expected values in cents and a pixel size, then asked for
 * scale, positions, labels and bar width. Tooltip text comes from a static function that takes its
 * money formatter as an argument.
 */
#include "ui/panorama/vs_chart_geometry.h"

#include "ui/panorama/vs_chart.h"

#include <gtest/gtest.h>

TEST(VsChartGeometry, scaleStepTopAndGridLabelsFollowThePeak)
{
    struct Row
    {
        const char *name;
        qint64 peakCents;
        qint64 step, top;
        const char *half, *full;
    };
    // Peaks are in cents, step and top in whole pesos: 825000 is 8,250 pesos, which rounds up to
    // 9000 in steps of 1000. Exactly 10,000 keeps that step; 12,000 moves to 5000 and so tops at
    // 15000. A zero peak still gets a top of 1000, so the scale never has zero height.
    const Row rows[] = {{"8,250 pesos", 825000, 1000, 9000, "4.5 mil", "9 mil"},
                        {"12,000 pesos", 1200000, 5000, 15000, "7.5 mil", "15 mil"},
                        {"all zero", 0, 1000, 1000, "500", "1 mil"},
                        {"exactly 10,000 pesos", 1000000, 1000, 10000, "5 mil", "10 mil"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const VsChartGeometry geometry({std::nullopt, row.peakCents / 2}, {0, row.peakCents}, 600, 220);
        EXPECT_EQ(geometry.step(), row.step);
        EXPECT_EQ(geometry.scaleTop(), row.top);
        EXPECT_EQ(VsChartGeometry::gridLabel(0), QStringLiteral("0"));
        EXPECT_EQ(VsChartGeometry::gridLabel(geometry.scaleTop() / 2), QString::fromLatin1(row.half));
        EXPECT_EQ(VsChartGeometry::gridLabel(geometry.scaleTop()), QString::fromLatin1(row.full));
        // At height 220 zero sits at y = 196 and the top at y = 10, leaving 24 pixels below the
        // baseline.
        EXPECT_DOUBLE_EQ(geometry.yOf(0), 220 - 34 + 10.0);
        EXPECT_DOUBLE_EQ(geometry.yOfUnits(geometry.scaleTop()), 10.0);
    }
}

TEST(VsChartGeometry, labelsOnlyEveryBucketThatFits)
{
    const std::vector<std::optional<qint64>> thirty(30, qint64{0});
    EXPECT_EQ(VsChartGeometry(thirty, std::vector<qint64>(30, 0), 300, 220).labelledBuckets(),
              (std::vector<int>{0, 10, 20}));
    EXPECT_EQ(VsChartGeometry({qint64{5}}, {0}, 300, 220).labelledBuckets(), (std::vector<int>{0}));
    EXPECT_TRUE(VsChartGeometry({}, {}, 300, 220).labelledBuckets().empty());
    const VsChartGeometry wide({qint64{5}}, {0}, 1054, 220);
    EXPECT_DOUBLE_EQ(wide.barWidth(), 60.0);
    // Thirty buckets in 100 pixels leave under 3.4 each, yet the bar keeps a width of 3.
    EXPECT_DOUBLE_EQ(VsChartGeometry(thirty, std::vector<qint64>(30, 0), 100, 220).barWidth(), 3.0);
}

TEST(VsChartGeometry, hoursNotBegunHaveNoValueInTheTooltip)
{
    const VsChart::MoneyText money = [](qint64 cents) { return QStringLiteral("$%1 MXN").arg(cents / 100); };
    // A missing actual value is spelled out in words, whereas a real zero is formatted as $0.
    EXPECT_EQ(VsChart::tooltipOf(QStringLiteral("3 p. m."), std::nullopt, 1500, money),
              QString::fromUtf8("3 p. m.: real sin dato aún · esperada $15 MXN"));
    EXPECT_EQ(VsChart::tooltipOf(QStringLiteral("Hoy"), qint64{2000}, 0, money),
              QString::fromUtf8("Hoy: real $20 MXN · esperada $0 MXN"));
}
