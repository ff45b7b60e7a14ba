/*
 * Draws one money series as bars and another as a line over a shared scale, and tells both amounts
 * on hover. The constructor makes one child widget per label just to carry a tooltip; these
 * children paint nothing, so the drawing shows through them. Resizing spreads the children across
 * the plot, while painting works out the geometry anew from the series and the current size. Both
 * divide the width in the same way, so bars and hover areas line up when the labels are as many as
 * the longer series.
 */
#include "ui/panorama/vs_chart.h"

#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/panorama/vs_chart_geometry.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor vsBarColour = QColor::fromRgba(LPalette::accent);

QColor vsLineColour()
{
    return QColor::fromRgba(toneColors(LTone::amber).accent);
}

LTextStyle vsCaptionStyle()
{
    return {.size = 11, .weight = 500, .colour = QColor::fromRgba(LPalette::muted)};
}

} // namespace

// The tooltips are composed here once, so the formatter must be callable but is not kept.
VsChart::VsChart(std::vector<QString> labels, std::vector<std::optional<qint64>> actual,
                 std::vector<qint64> expected, const MoneyText &moneyCode, int height, QWidget *parent)
    : QWidget(parent)
    , _labels(std::move(labels))
    , _actual(std::move(actual))
    , _expected(std::move(expected))
{
    setObjectName(QStringLiteral("panorama-vs-chart"));
    setFixedHeight(height);
    for (size_t i = 0; i < _labels.size(); ++i) {
        auto *cell = new QWidget(this);
        cell->setObjectName(QStringLiteral("panorama-vs-celda-%1").arg(i));
        // A series shorter than the labels is allowed: the missing entries read as no data for the
        // actual amount and as 0 for the expected one.
        cell->setToolTip(tooltipOf(_labels[i], i < _actual.size() ? _actual[i] : std::nullopt,
                                   i < _expected.size() ? _expected[i] : 0, moneyCode));
        _cells.push_back(cell);
    }
}

QString VsChart::tooltipOf(const QString &label, std::optional<qint64> actual, qint64 expected,
                           const MoneyText &moneyCode)
{
    // Only a missing amount gets the words for no data; a sale of 0 goes through the formatter.
    return label + QStringLiteral(": real ") + (actual ? moneyCode(*actual) : QStringLiteral("sin dato aún"))
           + QStringLiteral(" · esperada ") + moneyCode(expected);
}

void VsChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int count = static_cast<int>(_cells.size());
    // The 54 is the left margin of 46 plus the right one of 8. At a width of 654 with 12 cells
    // each is 50 wide and cell 2 starts at 146. The lower bound of 1 avoids dividing by zero
    // without labels.
    const qreal cellWidth = (width() - 54.0) / std::max(count, 1);
    for (int i = 0; i < count; ++i) {
        // Rounding outwards leaves no gap between cells, though neighbours may overlap by a pixel.
        // The 24 at the bottom is the label band, which has no tooltip.
        _cells[static_cast<size_t>(i)]->setGeometry(
            QRectF(46 + i * cellWidth, 0, cellWidth, height() - 24.0).toAlignedRect());
    }
}

void VsChart::paintEvent(QPaintEvent *)
{
    const int count = static_cast<int>(_labels.size());
    if (count == 0) {
        return;
    }
    const VsChartGeometry geometry(_actual, _expected, width(), height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const LTextStyle caption = vsCaptionStyle();
    painter.setFont(caption.font());
    // Lines at zero, half and the top. The top is a multiple of 1000, so half of it is still
    // whole: 9000 gives 4500.
    for (qint64 units : {qint64{0}, geometry.scaleTop() / 2, geometry.scaleTop()}) {
        const qreal y = geometry.yOfUnits(units);
        painter.setPen(QPen(QColor::fromRgba(LPalette::line), 1));
        painter.drawLine(QPointF(VsChartGeometry::left, y), QPointF(width() - VsChartGeometry::right, y));
        painter.setPen(caption.colour);
        // The label's box starts 7 above its line, so the text sits level with it and the top one
        // stays inside the drawing.
        painter.drawText(QRectF(0, y - 7, 40, 14), Qt::AlignRight | Qt::AlignVCenter,
                         VsChartGeometry::gridLabel(units));
    }
    const qreal slot = geometry.slot();
    const qreal bar = geometry.barWidth();
    const qreal zero = geometry.yOf(0);
    for (int i = 0; i < count && i < static_cast<int>(_actual.size()); ++i) {
        const std::optional<qint64> value = _actual[static_cast<size_t>(i)];
        // Buckets without data and those at or below zero get no bar.
        if (!value || *value <= 0) {
            continue;
        }
        const qreal x = VsChartGeometry::left + i * slot + (slot - bar) / 2;
        const qreal y = geometry.yOf(*value);
        // Half the bar's width limits the corner, so the two curves of a narrow bar cannot cross:
        // a bar 3 wide gets 1.5.
        const qreal radius = std::clamp(bar / 2, 0.0, 4.0);
        QPainterPath path;
        // Runs up the left side, over the top and down the right, rounding only the upper corners
        // so the bar stands flat on the zero line.
        path.moveTo(x, zero);
        path.lineTo(x, y + radius);
        path.quadTo(x, y, x + radius, y);
        path.lineTo(x + bar - radius, y);
        path.quadTo(x + bar, y, x + bar, y + radius);
        path.lineTo(x + bar, zero);
        path.closeSubpath();
        painter.fillPath(path, vsBarColour);
    }
    QPolygonF line;
    for (int i = 0; i < static_cast<int>(_expected.size()); ++i) {
        line << QPointF(geometry.centreOf(i), geometry.yOf(_expected[static_cast<size_t>(i)]));
    }
    painter.setPen(QPen(vsLineColour(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
    // The last expected point gets a dot with a white ring; an empty line has no last point to
    // read.
    if (!line.isEmpty()) {
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(vsLineColour());
        painter.drawEllipse(line.back(), 4, 4);
    }
    painter.setPen(caption.colour);
    // The buckets are counted from the longer series, so there must be a label for each of them.
    for (int bucket : geometry.labelledBuckets()) {
        painter.drawText(QRectF(geometry.centreOf(bucket) - 40, height() - 18 - 8, 80, 16), Qt::AlignCenter,
                         _labels[static_cast<size_t>(bucket)]);
    }
}
