#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// The scale and placements of the actual-against-expected chart, apart from any painting.
class VsChartGeometry final
{
public:
    static constexpr qreal left = 46;
    static constexpr qreal right = 8;
    static constexpr qreal top = 10;
    static constexpr qreal labelBand = 24;

    VsChartGeometry(const std::vector<std::optional<qint64>> &actual, const std::vector<qint64> &expected,
                    qreal width, qreal height);

    // In whole units of the currency.
    qint64 step() const { return _step; }
    qint64 scaleTop() const { return _top; }
    qreal plotHeight() const { return _height - 34; }
    qreal slot() const;
    qreal centreOf(int bucket) const;
    qreal yOf(qint64 cents) const;
    qreal yOfUnits(qint64 units) const;
    qreal barWidth() const;
    // The buckets that carry a label under the plot.
    std::vector<int> labelledBuckets() const;

    // "0", "500", "4.5 mil", "9 mil".
    static QString gridLabel(qint64 units);

private:
    int _count;
    qreal _width;
    qreal _height;
    qint64 _step = 1000;
    qint64 _top = 1000;
};
