/*
 * Measures and paints the signal family's button, key name and tag. A button takes its whole look
 * from one spec: setSpec stores it and drops the cached label, and the size hints and the painting
 * then work from the same width helpers, so the size asked for matches what is drawn. The density
 * is read afresh from the window at each use, and a window watch asks for a new layout and
 * repaint. The button paints its key hint through the key widget's static functions and needs no
 * child widget for it.
 */
#include "ui/design/signal/l_signal_button.h"

#include "ui/design/tokens/l_window_watch.h"
#include "ui/line_icon/line_icon.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal btnIconSize = 18;
constexpr qreal btnIconGap = 6;
constexpr qreal btnHintGap = 8;
constexpr qreal radius = 7;

} // namespace

SBtn::SBtn(SBtnSpec spec, QWidget *parent)
    : LTapSurface(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The default height and the key hint hang on the window's width, so the size hint can change
    // without any change to the spec.
    new LWindowWatch(this, [this] {
        updateGeometry();
        update();
    });
    setSpec(std::move(spec));
}

void SBtn::setSpec(SBtnSpec spec)
{
    _spec = std::move(spec);
    // Both caches belong to the old spec. paintEvent compares only the label's rectangle, so
    // without this reset a new tone or a text of equal width would still be drawn as the old one.
    _labelWidth.reset();
    _placedLabel.reset();
    setObjectName(_spec.key);
    setToolTip(_spec.tooltip.value_or(QString()));
    setAction(_spec.onPressed);
    setSizePolicy(_spec.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

qreal SBtn::buttonHeight() const
{
    return _spec.height.value_or(SDense::of(this).control());
}

bool SBtn::showsKeyHint() const
{
    return _spec.keyHint.has_value() && SDense::of(this).keys();
}

QMarginsF SBtn::padding() const
{
    if (_spec.padding) {
        return *_spec.padding;
    }
    // An icon button has no padding by default, so its icon is centred in the whole square.
    return _spec.label ? QMarginsF(12, 0, 12, 0) : QMarginsF();
}

LTextStyle SBtn::labelStyle() const
{
    return {.size = _spec.fontSize,
            .weight = 700,
            .colour = QColor::fromRgba(sBtnColours(_spec.tone).text),
            .figures = LFigures::tabular};
}

// Measured on first use and kept until setSpec; without a label the width is 0, which lets the
// sums in paintEvent run unchanged.
qreal SBtn::labelWidth() const
{
    if (!_labelWidth) {
        _labelWidth = _spec.label ? naturalTextWidth(*_spec.label, labelStyle()) : 0;
    }
    return *_labelWidth;
}

// Adds up icon, label and key hint with the gaps between them. An icon, a label 50 wide and a hint
// 12 wide give 18 + 6 + 50 + 8 + 12 = 94; without the icon its gap goes too, leaving 70.
qreal SBtn::contentWidth(bool withIcon) const
{
    const bool icon = withIcon && !_spec.icon.isEmpty();
    qreal width = 0;
    if (icon) {
        width += btnIconSize;
    }
    if (_spec.label) {
        width += (icon ? btnIconGap : 0) + labelWidth();
    }
    if (showsKeyHint()) {
        width += btnHintGap + SKey::widthOf(*_spec.keyHint);
    }
    return width;
}

QSize SBtn::sizeHint() const
{
    const qreal height = buttonHeight();
    if (!_spec.label) {
        return {int(std::ceil(height)), int(std::ceil(height))};
    }
    const QMarginsF pad = padding();
    return {int(std::ceil(contentWidth() + pad.left() + pad.right())),
            int(std::ceil(std::max(height, pad.top() + pad.bottom())))};
}

// The label counts for nothing here, so a layout may squeeze an expanding button down to its
// padding and icon: 12 + 12 + 18 = 42. With the fixed policy a layout keeps to sizeHint instead.
QSize SBtn::minimumSizeHint() const
{
    if (!_spec.label) {
        return sizeHint();
    }
    const QMarginsF pad = padding();
    return {int(std::ceil(pad.left() + pad.right() + (_spec.icon.isEmpty() ? 0 : btnIconSize))),
            sizeHint().height()};
}

void SBtn::paintEvent(QPaintEvent *)
{
    const SBtnColours colours = sBtnColours(_spec.tone);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(colours.background));
    painter.drawRoundedRect(box, radius, radius);
    // Keyboard focus shares the hover fill, and a button without an action never shows it.
    if (hasAction() && (isHovered() || isDown() || hasFocus())) {
        painter.setBrush(QColor::fromRgba(colours.hover));
        painter.drawRoundedRect(box, radius, radius);
    }
    const QColor ink = QColor::fromRgba(colours.text);
    const QMarginsF pad = padding();
    const QRectF inner = box.marginsRemoved(pad);
    // Squeezed, a labelled button gives up its icon before its label is cut.
    const bool icon = !_spec.icon.isEmpty() && (!_spec.label || contentWidth(true) <= inner.width());
    // Everything but the label keeps its width, and the label gets what is left. With an icon and
    // a label 50 wide, an inner width of 76 leaves 52, so the label is whole and starts after a
    // margin of 1. At 60 the icon is dropped (74 does not fit), and at 40 the label is cut to 40.
    const qreal fixed = contentWidth(icon) - labelWidth();
    const qreal shownWidth =
        _spec.label ? std::max<qreal>(0, std::min(labelWidth(), inner.width() - fixed)) : 0;
    qreal x = inner.left() + std::max<qreal>(0, (inner.width() - fixed - shownWidth) / 2);
    const qreal middle = inner.center().y();
    if (icon) {
        paintLineIcon(painter, QRectF(x, middle - btnIconSize / 2, btnIconSize, btnIconSize), _spec.icon, ink,
                      sIconStroke);
        x += btnIconSize + (_spec.label ? btnIconGap : 0);
    }
    if (_spec.label) {
        const LTextStyle style = labelStyle();
        const qreal line = style.lineBox();
        const QRectF place(x, middle - line / 2, shownWidth, line);
        if (!_placedLabel || _placedLabelIn != place) {
            _placedLabel = placeText(place, *_spec.label, style, 1);
            _placedLabelIn = place;
        }
        paintPlacedText(painter, *_placedLabel);
        x += shownWidth;
    }
    if (showsKeyHint()) {
        SKey::paint(painter, x + btnHintGap, middle, *_spec.keyHint, ink);
    }
}

SKey::SKey(const QString &name, QColor colour, QWidget *parent)
    : QWidget(parent)
    , _name(name)
    , _colour(colour)
{
    // Taps go through to whatever lies beneath the key name.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

LTextStyle SKey::style(const QColor &colour)
{
    return {.size = 11, .weight = 600, .colour = withOpacity(colour, 0.65), .figures = LFigures::tabular};
}

qreal SKey::widthOf(const QString &name)
{
    // The colour has no bearing on the width, so any will do.
    return naturalTextWidth(name, style(Qt::black));
}

// Static, so that a button can paint a hint inside itself in its own text colour, which style()
// then fades.
void SKey::paint(QPainter &painter, qreal x, qreal middle, const QString &name, const QColor &colour)
{
    const LTextStyle keyStyle = style(colour);
    const qreal line = keyStyle.lineBox();
    // One line that never wraps or shortens.
    paintText(painter, QRectF(x, middle - line / 2, widthOf(name) + 1, line), name, keyStyle, 0);
}

QSize SKey::sizeHint() const
{
    return {int(std::ceil(widthOf(_name))), int(std::ceil(style(_colour).lineBox()))};
}

void SKey::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, 0, height() / 2.0, _name, _colour);
}

namespace {

constexpr qreal tagSide = 6;
constexpr qreal tagTopBottom = 2;

LTextStyle tagStyle(STagTone tone)
{
    return {.size = 12, .weight = 600, .colour = QColor::fromRgba(sTagColours(tone).text)};
}

} // namespace

STag::STag(const QString &text, STagTone tone, QWidget *parent)
    : QWidget(parent)
    , _text(text)
    , _tone(tone)
{
    // A layout may make the tag narrower than its hint but never wider.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize STag::sizeHint() const
{
    const LTextStyle style = tagStyle(_tone);
    return {int(std::ceil(naturalTextWidth(_text, style) + 2 * tagSide)),
            int(std::ceil(style.lineBox() + 2 * tagTopBottom))};
}

// Only the two side paddings are held, 12 in all; the text may shrink to nothing.
QSize STag::minimumSizeHint() const
{
    return {int(2 * tagSide), sizeHint().height()};
}

void STag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(sTagColours(_tone).background));
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    const LTextStyle style = tagStyle(_tone);
    const qreal line = style.lineBox();
    paintText(painter, QRectF(tagSide, (height() - line) / 2, width() - 2 * tagSide, line), _text, style, 1);
}
