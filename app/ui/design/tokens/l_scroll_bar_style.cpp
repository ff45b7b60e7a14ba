/*
 * Gives scroll bars a fixed thickness, their own geometry and a rounded thumb, and passes every
 * other control on to the wrapped style. thumbSpan works out the thumb's length and start,
 * subControlRect turns them into rectangles, and drawComplexControl paints the thumb from that
 * same rectangle, so what is drawn and what reacts to the pointer stay in step.
 */
#include "ui/design/tokens/l_scroll_bar_style.h"

#include "ui/design/tokens/l_tokens.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

// The thumb stands this far inside the bar on every side, so it reads as a handle, not a wall.
constexpr int thumbInset = 2;

// The thumb's length and its start along the bar, for a bar of that length.
std::pair<int, int> thumbSpan(const QStyleOptionSlider &bar, int length)
{
    // 64-bit arithmetic, because the difference of two ints and the product below can both
    // overflow an int.
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    int thumb = length;
    if (range > 0) {
        const qint64 page = std::max(bar.pageStep, 1);
        // The thumb takes the share of the bar that one page has of the whole content: length 200,
        // range 300 and page 100 give 200 * 100 / 400 = 50. With an empty range the thumb fills
        // the bar.
        thumb = static_cast<int>(qint64(length) * page / (range + page));
    }
    // On a bar shorter than shortestThumb the lower bound drops to the bar's length; std::clamp
    // requires that it does not exceed the upper one.
    thumb = std::clamp(thumb, std::min(LScrollBarStyle::shortestThumb, length), length);
    // The thumb travels only over the length it leaves free, so at the maximum its end meets the
    // bar's end: in the example above, position 150 of 300 starts it at 75.
    const int start = QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition,
                                                      length - thumb, bar.upsideDown);
    return {thumb, start};
}

} // namespace

QColor LScrollBarStyle::thumbColour()
{
    return QColor::fromRgba(LPalette::faint);
}

QColor LScrollBarStyle::activeThumbColour()
{
    return QColor::fromRgba(LPalette::muted);
}

LScrollBarStyle::LScrollBarStyle() = default;

int LScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return thickness;
    case PM_ScrollBarSliderMin:
        return shortestThumb;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect LScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                      SubControl part, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || bar == nullptr) {
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
    const QRect whole = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? whole.width() : whole.height();
    const auto [thumb, start] = thumbSpan(*bar, length);
    // A span along the bar, across its whole thickness.
    const auto along = [&](int from, int size) {
        return horizontal ? QRect(whole.x() + from, whole.y(), size, whole.height())
                          : QRect(whole.x(), whole.y() + from, whole.width(), size);
    };
    QRect rect;
    // The part before the thumb, the thumb and the part after it cover the bar without gap or
    // overlap: 0 to 75, 75 to 125 and 125 to 200 in that example.
    switch (part) {
    case SC_ScrollBarGroove:
        rect = whole;
        break;
    case SC_ScrollBarSlider:
        rect = along(start, thumb);
        break;
    case SC_ScrollBarSubPage:
        rect = along(0, start);
        break;
    case SC_ScrollBarAddPage:
        rect = along(start + thumb, length - start - thumb);
        break;
    default:
        // No arrow buttons and no first/last buttons: the bar is all track.
        return {};
    }
    // Mirrors horizontal bars in right-to-left layouts; the parts of a vertical bar span its full
    // width and stay where they are.
    return visualRect(bar->direction, whole, rect);
}

void LScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                         QPainter *painter, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || bar == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const bool onThumb = (bar->activeSubControls & SC_ScrollBarSlider) != 0;
    const bool active = onThumb && (bar->state & (State_Sunken | State_MouseOver)) != 0;
    // Only the painting is inset: a bar 10 thick shows a thumb 6 thick, while the pointer can grab
    // the full thickness.
    const QRect thumb = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget)
                            .adjusted(thumbInset, thumbInset, -thumbInset, -thumbInset);
    if (thumb.isEmpty()) {
        return;
    }
    const qreal radius = std::min(thumb.width(), thumb.height()) / 2.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(active ? activeThumbColour() : thumbColour());
    painter->drawRoundedRect(QRectF(thumb), radius, radius);
    painter->restore();
}
