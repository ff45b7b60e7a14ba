/*
 * Builds the pieces of figure panels: label and value rows, money text, rounded sheets, figure
 * cards, small bar charts and tinted notes. A card stacks its label, figure and caption in a
 * column, wraps the figure in a box that shrinks it to fit, and puts the column in a sheet. The
 * sheet and the shrinking box place their child by hand instead of through a layout, so both
 * listen for LayoutRequest to follow changes in the child's size. Fonts and colours come from
 * shared text styles and the palette.
 */
#include "ui/design/signal/l_signal_figures.h"

#include "ui/design/signal/l_signal.h"
#include "ui/design/signal/l_signal_marks.h"
#include "ui/design/tokens/l_window_watch.h"
#include "ui/line_icon/line_icon.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

// The label takes all the spare width through its stretch of 1 and may wrap to two lines, while
// the value keeps its own width at the right, centred vertically.
SLine::SLine(const QString &label, QWidget *value, bool first, QWidget *parent)
    : QWidget(parent)
    , _first(first)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 7, 0, 7);
    row->setSpacing(10);
    auto *text = new LTextLabel(label, {.size = 13, .colour = QColor::fromRgba(LPalette::secondaryText)});
    text->setMaxLines(2);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(text, 1);
    row->addWidget(value, 0, Qt::AlignVCenter);
}

// The lambda runs before the delegated constructor, when no member exists yet; valueStyle() can be
// called there because it is static. The label has no parent until the row layout takes it in.
SLine::SLine(const QString &label, const QString &value, bool first, QWidget *parent)
    : SLine(
        label,
        [&] {
            auto *text = new LTextLabel(value, valueStyle());
            text->setMaxLines(1);
            return text;
        }(),
        first, parent)
{
}

LTextStyle SLine::valueStyle()
{
    return {.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::ink)};
}

void SLine::paintEvent(QPaintEvent *)
{
    if (_first) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), 1), QColor::fromRgba(LPalette::line));
}

SMoney::SMoney(SMoneySpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks pass through the text to the widget beneath it, so money inside a tappable area does
    // not block the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString SMoney::figureText() const
{
    return _spec.prefix + _spec.primary.format(_spec.amount);
}

QString SMoney::codeText() const
{
    return _spec.currency.value_or(_spec.primary.code);
}

LTextStyle SMoney::figureStyle() const
{
    return {.size = _spec.size,
            .weight = _spec.weight,
            .colour = _spec.colour.value_or(QColor::fromRgba(LPalette::ink)),
            .lineHeight = 1.2,
            .letterSpacing = _spec.letterSpacing,
            .figures = LFigures::tabular};
}

LTextStyle SMoney::codeStyle() const
{
    // The code's colour falls back in steps: its own, then the figure's, then muted. A spec that
    // sets only colour therefore tints both runs. At the default size of 14 the code is 14 * 0.72
    // = 10.08 high.
    const QColor colour = _spec.codeColour.value_or(_spec.colour.value_or(QColor::fromRgba(LPalette::muted)));
    return {
        .size = _spec.size * _spec.codeScale, .weight = 600, .colour = colour, .figures = LFigures::tabular};
}

QSize SMoney::sizeHint() const
{
    // The space is measured in the code's smaller font, exactly as paintEvent draws it; the two
    // must stay in step or the code is cut off. The extra pixel leaves room for rounding.
    const qreal width = naturalTextWidth(figureText(), figureStyle())
                        + naturalTextWidth(QStringLiteral(" ") + codeText(), codeStyle());
    return {int(std::ceil(width)) + 1, int(std::ceil(figureStyle().lineBox()))};
}

void SMoney::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const LTextStyle figure = figureStyle();
    const LTextStyle code = codeStyle();
    const QFontMetricsF figureMetrics(figure.font());
    const QFontMetricsF codeMetrics(code.font());
    // Both runs stand on one baseline, as one line of text.
    const qreal baseline =
        (height() - (figureMetrics.ascent() + figureMetrics.descent())) / 2 + figureMetrics.ascent();
    painter.setFont(figure.font());
    painter.setPen(figure.colour);
    painter.drawText(QPointF(0, baseline), figureText());
    painter.setFont(code.font());
    painter.setPen(code.colour);
    painter.drawText(QPointF(figureMetrics.horizontalAdvance(figureText()), baseline),
                     QStringLiteral(" ") + codeText());
}

// The child must not be null: the sheet takes it over as its Qt child and asks it for sizes
// without checking.
SSheet::SSheet(QWidget *child, QMarginsF padding, QColor colour, QWidget *parent)
    : QWidget(parent)
    , _child(child)
    , _padding(padding)
    , _colour(colour)
{
    child->setParent(this);
}

QSize SSheet::sizeHint() const
{
    const QSize inner = _child->sizeHint();
    return {int(std::ceil(inner.width() + _padding.left() + _padding.right())),
            int(std::ceil(inner.height() + _padding.top() + _padding.bottom()))};
}

QSize SSheet::minimumSizeHint() const
{
    const QSize inner = _child->minimumSizeHint();
    return {int(std::ceil(inner.width() + _padding.left() + _padding.right())),
            int(std::ceil(inner.height() + _padding.top() + _padding.bottom()))};
}

void SSheet::setPadding(QMarginsF padding)
{
    _padding = padding;
    updateGeometry();
    // A new padding need not change the sheet's own size, in which case Qt sends no resize event,
    // so the child is placed again directly. Passing null works because resizeEvent never reads
    // its argument.
    resizeEvent(nullptr);
}

bool SSheet::hasHeightForWidth() const
{
    return _child->hasHeightForWidth();
}

int SSheet::heightForWidth(int width) const
{
    // The child is asked for its height at the width left inside the padding, and the vertical
    // padding is added back. At a width of 300 with 14 on each side, the child is measured at 272.
    const int inner = int(width - _padding.left() - _padding.right());
    return int(std::ceil(_child->heightForWidth(inner) + _padding.top() + _padding.bottom()));
}

bool SSheet::event(QEvent *event)
{
    // The content grew or shrank (a table opened inside a card): the sheet asks its own parent for
    // the new size, rather than keeping its old one and squeezing the content over itself.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    return QWidget::event(event);
}

void SSheet::resizeEvent(QResizeEvent *)
{
    _child->setGeometry(QRectF(rect()).marginsRemoved(_padding).toRect());
    // The content is clipped to the rounded shape.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    // The mask follows the size, so it is rebuilt on each resize. Its radius of 10 matches the
    // outline in paintEvent; change both together.
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void SSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(LPalette::line), 1));
    painter.setBrush(_colour);
    // Half a pixel of inset puts the 1 px line on whole pixels and inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

LScaleDown::LScaleDown(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , _child(child)
{
    child->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

qreal LScaleDown::scale() const
{
    const int natural = _child->sizeHint().width();
    // A child 200 wide in a box of 150 gives 0.75; one that fits gives 1. The check for a positive
    // width avoids dividing by zero when the child has no natural width.
    return natural > width() && natural > 0 ? qreal(width()) / natural : 1.0;
}

QSize LScaleDown::sizeHint() const
{
    return _child->sizeHint();
}

void LScaleDown::resizeEvent(QResizeEvent *)
{
    place();
}

bool LScaleDown::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // The control's text or size changed after it was placed: place it at its new size.
        place();
        updateGeometry();
        // A shrunk child is seen only as the picture this box paints, so the box itself has to
        // repaint.
        update();
    }
    return QWidget::event(event);
}

void LScaleDown::place()
{
    const QSize natural = _child->sizeHint();
    // A control that does not fit is drawn shrunk by this box instead of by itself: it stands just
    // past the box's edge, where nothing of it shows, and stays shown so that its changes reach
    // the box.
    const int x = scale() >= 1.0 ? 0 : width();
    // The child keeps its natural size even when it does not fit, because paintEvent renders it at
    // full size before shrinking the picture.
    _child->setGeometry(x, (height() - natural.height()) / 2, natural.width(), natural.height());
}

void LScaleDown::paintEvent(QPaintEvent *)
{
    const qreal factor = scale();
    if (factor >= 1.0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize natural = _child->sizeHint();
    const qreal dpr = devicePixelRatioF();
    // The picture is made in device pixels so that it stays sharp on high-density screens. The
    // source rectangle below is therefore scaled by dpr, while the target is in the widget's own
    // units.
    QPixmap picture(natural * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    // With DrawChildren alone the child's window background is not drawn, so the picture stays
    // transparent around its content.
    _child->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    const QSizeF shown = QSizeF(natural) * factor;
    painter.drawPixmap(QRectF(QPointF(0, (height() - shown.height()) / 2), shown), picture,
                       QRectF(QPointF(), QSizeF(natural) * dpr));
}

SKpi::SKpi(const SKpiSpec &spec, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    auto *label =
        new LTextLabel(spec.label, {.size = 12.5, .colour = QColor::fromRgba(LPalette::secondaryText)});
    label->setMaxLines(1);
    layout->addWidget(label);
    // Without a figure the card holds just the label and the caption.
    if (spec.figure != nullptr) {
        layout->addWidget(new LScaleDown(spec.figure));
    }
    LTextStyle captionStyle{.size = 12,
                            .weight = spec.captionColour ? 600 : 400,
                            .colour = spec.captionColour.value_or(QColor::fromRgba(LPalette::muted))};
    auto *caption = new LTextLabel(spec.caption, captionStyle);
    caption->setMaxLines(2);
    layout->addWidget(caption);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *sheet = new SSheet(column, {});
    outer->addWidget(sheet);
    new LWindowWatch(this, [this, sheet] {
        // Padding is set here rather than at construction, where the sheet gets none, so that it
        // can follow the window's width.
        sheet->setPadding(LBreakpoints::isPhone(lWindowWidth(this)) ? QMarginsF(10, 8, 10, 8)
                                                                    : QMarginsF(14, 10, 14, 10));
    });
}

qreal SKpi::figureForWidth(int screenWidth)
{
    // Both limits are inclusive: 500 gives 16, 501 and 1100 give 18, and 1101 gives 21.
    if (screenWidth <= 500) {
        return 16;
    }
    return screenWidth <= 1100 ? 18 : 21;
}

qreal SKpi::figure(const QWidget *place)
{
    return figureForWidth(lWindowWidth(place));
}

SSalesBars::SSalesBars(QList<double> values, qreal height, qreal barWidth, QWidget *parent)
    : QWidget(parent)
    , _values(std::move(values))
    , _height(height)
    , _barWidth(barWidth)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QList<qreal> SSalesBars::barHeights() const
{
    // Starting at 0 means that a list with no positive value has a peak of 0, and each bar then
    // takes the minimum of 3 instead of dividing by zero.
    double peak = 0;
    for (const double value : _values) {
        peak = std::max(peak, value);
    }
    QList<qreal> heights;
    for (const double value : _values) {
        // Values below 0 stand as the smallest bar.
        heights << (peak > 0 ? std::max(0.0, value) * (_height - 3) / peak + 3 : 3);
    }
    return heights;
}

QSize SSalesBars::sizeHint() const
{
    const auto bars = static_cast<qreal>(_values.size());
    // Gaps of 2 stand only between bars: seven bars of 4 need 28 + 12 = 40. The same gap is used
    // in paintEvent, and an empty list would otherwise give a negative width.
    const qreal width = _values.isEmpty() ? 0 : bars * _barWidth + (bars - 1) * 2;
    return {int(std::ceil(width)), int(std::ceil(_height))};
}

void SSalesBars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QList<qreal> heights = barHeights();
    for (int i = 0; i < heights.size(); ++i) {
        const bool last = i + 1 == heights.size();
        painter.setBrush(last ? QColor::fromRgba(LPalette::accent) : withOpacity(LPalette::accent, 0.3));
        // Bars grow upwards from the bottom edge, so the top of each is the chart height less its
        // own.
        const QRectF bar(i * (_barWidth + 2), _height - heights.at(i), _barWidth, heights.at(i));
        painter.drawRoundedRect(bar, 2, 2);
    }
}

SRecommendation::SRecommendation(QWidget *child, bool flagged, const QString &icon, QWidget *parent)
    : QWidget(parent)
    , _flagged(flagged)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 9, 10, 9);
    row->setSpacing(8);
    if (!flagged && !icon.isEmpty()) {
        QWidget *mark = isBoltOutline(icon)
                            ? static_cast<QWidget *>(new SBolt(15, QColor::fromRgba(LPalette::accent)))
                            : new LineIcon(icon, 15, QColor::fromRgba(LPalette::secondaryText), sIconStroke);
        mark->setObjectName(QStringLiteral("recomendacion-icono"));
        // The stretch below the icon keeps it at the top beside the first line of a longer text,
        // and the 1 px margin lowers it slightly.
        auto *holder = new QVBoxLayout;
        holder->setContentsMargins(0, 1, 0, 0);
        holder->addWidget(mark);
        holder->addStretch();
        row->addLayout(holder);
    }
    row->addWidget(child, 1, Qt::AlignTop);
}

// The label is built before _flagged is set, so its style is taken from the flagged argument
// through a static method.
SRecommendation::SRecommendation(const QString &text, bool flagged, const QString &icon, QWidget *parent)
    : SRecommendation(
        [&] {
            auto *label = new LTextLabel(text, textStyle(flagged));
            label->setMaxLines(0);
            return label;
        }(),
        flagged, icon, parent)
{
}

LTextStyle SRecommendation::textStyle(bool flagged)
{
    return {.size = 13,
            .colour = QColor::fromRgba(flagged ? LPalette::danger : LPalette::ink),
            .lineHeight = 1.35};
}

bool SRecommendation::isBoltOutline(const QString &icon)
{
    // Matches markup made of a single path element with d as its sole attribute; further elements
    // or attributes make it fail. The captured path must then equal the outline character for
    // character, so the same shape written differently is drawn as an ordinary line icon.
    static const QRegularExpression onePath(QStringLiteral("^\\s*<path\\s+d=\"([^\"]*)\"\\s*/>\\s*$"));
    const QRegularExpressionMatch match = onePath.match(icon);
    return match.hasMatch() && match.captured(1) == QStringLiteral("M13 2 4 14h7l-1 8 9-12h-7z");
}

void SRecommendation::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(_flagged ? LPalette::dangerFill : 0xFFEAF2FF));
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
}
