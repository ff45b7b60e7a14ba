/*
 * Converts amounts in cents and a widget's size into chart coordinates. The constructor fixes the
 * scale from the highest value of both series, and the other methods only compute from it.
 */
#include "ui/panorama/vs_chart_geometry.h"

#include <algorithm>
#include <cmath>

VsChartGeometry::VsChartGeometry(const std::vector<std::optional<qint64>> &actual,
                                 const std::vector<qint64> &expected, qreal width, qreal height)
    : _count(static_cast<int>(std::max(actual.size(), expected.size())))
    , _width(width)
    , _height(height)
{
    // Starting at 1 keeps the top of the scale at 1000 or more, so the divisions by it hold even
    // without sales.
    qint64 peak = 1;
    for (const std::optional<qint64> &value : actual) {
        peak = std::max(peak, value.value_or(0));
    }
    for (qint64 value : expected) {
        peak = std::max(peak, value);
    }
    const double units = static_cast<double>(peak) / 100.0;
    _step = units > 10000 ? 5000 : 1000;
    // Rounds up to a full step: 8400 units give 9000, and 12300, with steps of 5000, give 15000.
    _top = static_cast<qint64>(std::ceil(units / static_cast<double>(_step))) * _step;
}

qreal VsChartGeometry::slot() const
{
    return _count == 0 ? 0 : (_width - left - right) / _count;
}

qreal VsChartGeometry::centreOf(int bucket) const
{
    return left + bucket * slot() + slot() / 2;
}

qreal VsChartGeometry::yOfUnits(qint64 units) const
{
    // Flipped because y grows downwards: the scale's top lies at 10 and zero at the height minus
    // 24.
    return (1 - static_cast<qreal>(units) / static_cast<qreal>(_top)) * plotHeight() + top;
}

qreal VsChartGeometry::yOf(qint64 cents) const
{
    return (1 - static_cast<qreal>(cents) / 100.0 / static_cast<qreal>(_top)) * plotHeight() + top;
}

qreal VsChartGeometry::barWidth() const
{
    return std::clamp(0.62 * slot(), 3.0, 60.0);
}

std::vector<int> VsChartGeometry::labelledBuckets() const
{
    std::vector<int> buckets;
    if (_count == 0) {
        return buckets;
    }
    // Allows 66 pixels per label. With 30 buckets and a width of 376, five fit, so every sixth is
    // labelled.
    const int fit = std::clamp(static_cast<int>(std::floor((_width - left) / 66)), 1, _count);
    const int step = (_count + fit - 1) / fit;
    for (int bucket = 0; bucket < _count; bucket += step) {
        buckets.push_back(bucket);
    }
    return buckets;
}

QString VsChartGeometry::gridLabel(qint64 units)
{
    if (units == 0) {
        return QStringLiteral("0");
    }
    if (units < 1000) {
        return QString::number(units);
    }
    const QString figure = units % 1000 == 0 ? QString::number(units / 1000)
                                             : QString::number(static_cast<double>(units) / 1000.0, 'f', 1);
    return figure + QStringLiteral(" mil");
}
