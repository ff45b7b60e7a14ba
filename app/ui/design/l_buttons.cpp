/*
 * Implements the primary, secondary, back, icon and link buttons on top of LButtonBase. In each,
 * setSpec stores the spec and passes its key, texts and press action to the base, and
 * targetColours gives the fill and label colours for the current state. paintEvent fills with the
 * base's shownFill() instead of working the fill out again. Sizes and painting draw on the same
 * content, insets and text style, so a change to one has to be made in the other. Primary and
 * secondary buttons take these from free look functions that depend only on spec and state.
 */
#include "ui/design/l_buttons.h"

#include "ui/design/l_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QColor white = QColor::fromRgba(0xFFFFFFFF);

// Keyboard focus gets the same overlay as the mouse pointer.
bool isHighlighted(LButtonState state) { return state == LButtonState::hovered || state == LButtonState::focused; }

void paintRounded(QPainter &painter, const QRectF &rect, qreal radius, const QColor &colour)
{
    if (colour.alpha() == 0) {
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(rect, radius, radius);
}

QSize buttonSize(qreal contentWidth, qreal inset, qreal height)
{
    // Rounded up so that a fraction of a pixel does not cut the text: content of 61.3 with an
    // inset of 16 gives 94.
    return {int(std::ceil(contentWidth + 2 * inset)), int(std::ceil(height))};
}

void applyWidthPolicy(QWidget &button, bool fullWidth)
{
    // Maximum lets the button shrink below its size hint but not grow past it; Expanding takes the
    // width on offer. The height is fixed in both cases.
    button.setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
}

LButtonContent primaryContent(const LPrimaryButtonSpec &spec, const LButtonLook &look)
{
    return {.label = spec.label,
            .keyHint = spec.keyHint,
            .icon = spec.icon,
            .keyHintColour = look.keyHintColour,
            .iconColour = look.icon};
}

LButtonContent secondaryContent(const LSecondaryButtonSpec &spec, const LButtonLook &look)
{
    // No key hint colour is passed, unlike in the primary content, which takes one from its look.
    return {.label = spec.label,
            .keyHint = spec.keyHint,
            .icon = spec.icon,
            .keyHintColour = std::nullopt,
            .iconColour = look.icon};
}

} // namespace

// Resolves a spec and a state to colours and measures. The state touches only the colours, so a
// button keeps its size when it is hovered, pressed or disabled.
LButtonLook primaryButtonLook(const LPrimaryButtonSpec &spec, LButtonState state)
{
    const LButtonToneColors tone = buttonToneColors(spec.tone);
    const QColor fill = QColor::fromRgba(tone.fill);
    const QColor label = QColor::fromRgba(tone.label);
    LButtonLook look;
    const bool disabled = state == LButtonState::disabled;
    // A disabled button on a dark ground drops the tone and uses faint white; elsewhere it keeps
    // the tone at 40 percent.
    look.fill = disabled ? (spec.onDark ? withOpacity(white, 0.12) : withOpacity(fill, 0.40)) : fill;
    look.label = disabled ? (spec.onDark ? QColor::fromRgba(LPalette::disabledOnDark) : withOpacity(label, 0.60)) : label;
    // The overlay is tinted with the tone's label colour and kept apart from the fill;
    // targetColours blends the two. A disabled button gets none.
    look.overlay = state == LButtonState::pressed ? withOpacity(label, 0.18)
                   : isHighlighted(state)         ? withOpacity(label, 0.08)
                                                  : QColor(Qt::transparent);
    // The icon and the key hint keep the tone's label colour, also when disabled.
    look.icon = label;
    look.keyHintColour = label;
    // A height in the spec wins over the compact and normal defaults.
    look.height = spec.height.value_or(spec.compact ? 40 : 44);
    look.sideInset = spec.compact ? 14 : 16;
    look.labelStyle.weight = 700;
    look.labelStyle.size = spec.compact ? 13.5 : 14;
    if (spec.compact) {
        look.labelStyle.letterSpacing = -0.1;
        look.labelStyle.figures = LFigures::tabular;
    }
    // Copied last, because the style has to carry the label colour already adjusted for the
    // disabled state.
    look.labelStyle.colour = look.label;
    return look;
}

// The flags are tested in order: onDark, danger, accent, then the plain look. A spec with both
// danger and accent gets the danger colours, though accent still sets the heavier weight further
// down.
LButtonLook secondaryButtonLook(const LSecondaryButtonSpec &spec, LButtonState state)
{
    QColor label;
    QColor fill;
    if (spec.onDark) {
        label = QColor::fromRgba(LPalette::secondaryOnDark);
        fill = withOpacity(white, 0.08);
    } else if (spec.danger) {
        label = QColor::fromRgba(LPalette::danger);
        fill = QColor::fromRgba(LPalette::dangerFill);
    } else if (spec.accent) {
        label = QColor::fromRgba(LPalette::accent);
        fill = QColor::fromRgba(LPalette::accentFill);
    } else {
        label = QColor::fromRgba(LPalette::ink);
        fill = QColor::fromRgba(LPalette::quietFill);
    }
    LButtonLook look;
    // The fill stays the same when disabled; only the label colour shows that state, and the icon
    // keeps the full colour.
    look.fill = fill;
    look.icon = label;
    look.label = state == LButtonState::disabled
                     ? (spec.onDark ? withOpacity(label, 0.5) : QColor::fromRgba(LPalette::faint))
                     : label;
    // White lightens a dark ground and ink darkens a light one, so the overlay is visible on both.
    const QColor overlayBase = spec.onDark ? white : QColor::fromRgba(LPalette::ink);
    look.overlay = state == LButtonState::pressed ? withOpacity(overlayBase, spec.onDark ? 0.14 : 0.10)
                   : isHighlighted(state)         ? withOpacity(overlayBase, spec.onDark ? 0.06 : 0.04)
                                                  : QColor(Qt::transparent);
    // onDark outranks compact for the height and the font size, but not for the inset and letter
    // spacing: a button with both is 54 high with 14.5 text, yet has an inset of 14.
    look.height = spec.height.value_or(spec.onDark ? 54 : (spec.compact ? 40 : 44));
    look.sideInset = spec.compact ? 14 : 16;
    look.labelStyle.size = spec.fontSize.value_or(spec.onDark ? 14.5 : (spec.compact ? 13.5 : 14));
    look.labelStyle.weight = spec.accent ? 800 : 600;
    look.labelStyle.figures = LFigures::tabular;
    look.labelStyle.letterSpacing = spec.compact ? -0.1 : 0;
    look.labelStyle.colour = look.label;
    return look;
}

LPrimaryButton::LPrimaryButton(LPrimaryButtonSpec spec, QWidget *parent)
    : LButtonBase(parent)
{
    // Construction takes the same path as a later change of spec, so both leave the button in the
    // same state.
    setSpec(std::move(spec));
}

void LPrimaryButton::setSpec(LPrimaryButtonSpec spec)
{
    // Stored first, since the calls below and the colour and size functions read _spec and not the
    // parameter, which is empty after the move.
    _spec = std::move(spec);
    // The key becomes the object name, by which Qt's findChild can look the button up.
    setObjectName(_spec.key);
    setText(_spec.label);
    setAccessibleName(_spec.label);
    setAutofocus(_spec.autofocus);
    applyWidthPolicy(*this, _spec.fullWidth);
    setPressAction(_spec.onPressed);
    // A new label, icon or height changes the size hint, so the parent layout has to ask again;
    // update() covers changes that affect only the colours.
    updateGeometry();
    update();
}

QSize LPrimaryButton::sizeHint() const
{
    // Measured with the label style that paintEvent also uses, so the natural width fits the text
    // as drawn.
    const LButtonLook l = look();
    return buttonSize(primaryContent(_spec, l).naturalWidth(l.labelStyle), l.sideInset, l.height);
}

QSize LPrimaryButton::minimumSizeHint() const
{
    const LButtonLook l = look();
    return buttonSize(primaryContent(_spec, l).fixedWidth(), l.sideInset, l.height);
}

std::pair<QColor, QColor> LPrimaryButton::targetColours() const
{
    const LButtonLook l = look();
    // Fill and overlay are merged into one colour, which lets paintEvent draw a single shape.
    return {blendOver(l.fill, l.overlay), l.label};
}

void LPrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    LButtonLook l = look();
    paintRounded(painter, rect(), LRadius::control, shownFill());
    // Only the fill and the label follow the base's shown colours; the icon and key hint take
    // theirs from the look of the current state.
    l.labelStyle.colour = shownLabel();
    // The inset removed here is the one buttonSize added on each side.
    primaryContent(_spec, l).paint(painter, QRectF(rect()).adjusted(l.sideInset, 0, -l.sideInset, 0), l.labelStyle);
}

LSecondaryButton::LSecondaryButton(LSecondaryButtonSpec spec, QWidget *parent)
    : LButtonBase(parent)
{
    setSpec(std::move(spec));
}

void LSecondaryButton::setSpec(LSecondaryButtonSpec spec)
{
    // The same steps as for the primary button, except that no autofocus is set.
    _spec = std::move(spec);
    setObjectName(_spec.key);
    setText(_spec.label);
    setAccessibleName(_spec.label);
    applyWidthPolicy(*this, _spec.fullWidth);
    setPressAction(_spec.onPressed);
    updateGeometry();
    update();
}

QSize LSecondaryButton::sizeHint() const
{
    const LButtonLook l = look();
    return buttonSize(secondaryContent(_spec, l).naturalWidth(l.labelStyle), l.sideInset, l.height);
}

QSize LSecondaryButton::minimumSizeHint() const
{
    const LButtonLook l = look();
    return buttonSize(secondaryContent(_spec, l).fixedWidth(), l.sideInset, l.height);
}

std::pair<QColor, QColor> LSecondaryButton::targetColours() const
{
    const LButtonLook l = look();
    return {blendOver(l.fill, l.overlay), l.label};
}

void LSecondaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    LButtonLook l = look();
    paintRounded(painter, rect(), LRadius::control, shownFill());
    // Replaces the label colour of the look for this painting only; l is a local copy.
    l.labelStyle.colour = shownLabel();
    secondaryContent(_spec, l).paint(painter, QRectF(rect()).adjusted(l.sideInset, 0, -l.sideInset, 0), l.labelStyle);
}

namespace {

// Shared by sizeHint and paintEvent, so the measured text and the drawn text have the same size
// and weight.
LTextStyle backLabelStyle()
{
    LTextStyle style;
    style.size = 14;
    style.weight = 700;
    style.colour = QColor::fromRgba(LPalette::ink);
    return style;
}

constexpr qreal backInset = 14;

} // namespace

LBackButton::LBackButton(LBackButtonSpec spec, QWidget *parent)
    : LButtonBase(parent)
{
    setSpec(std::move(spec));
}

void LBackButton::setSpec(LBackButtonSpec spec)
{
    _spec = std::move(spec);
    setObjectName(_spec.key);
    setText(_spec.label);
    setAccessibleName(_spec.label);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setPressAction(_spec.onPressed);
    updateGeometry();
    update();
}

LButtonContent LBackButton::content() const
{
    // The key hint is text to paint; nothing in this function binds the key.
    LButtonContent row{.label = _spec.label,
                       .keyHint = QStringLiteral("Esc"),
                       .icon = {.markup = LControlGlyphs::backArrow(), .strokeWidth = 2.2},
                       .iconColour = QColor::fromRgba(LPalette::ink)};
    row.hintGap = 8;
    return row;
}

QSize LBackButton::sizeHint() const
{
    return buttonSize(content().naturalWidth(backLabelStyle()), backInset, 40);
}

QSize LBackButton::minimumSizeHint() const { return buttonSize(content().fixedWidth(), backInset, 40); }

std::pair<QColor, QColor> LBackButton::targetColours() const
{
    const QColor ink = QColor::fromRgba(LPalette::ink);
    const LButtonState now = state();
    // Disabled has no case of its own here, so it gives the same colours as the resting state.
    const QColor overlay = now == LButtonState::pressed ? withOpacity(ink, 0.10)
                           : isHighlighted(now)         ? withOpacity(ink, 0.04)
                                                        : QColor(Qt::transparent);
    return {blendOver(QColor::fromRgba(LPalette::quietFill), overlay), ink};
}

void LBackButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRounded(painter, rect(), LRadius::control, shownFill());
    // The label is painted in the style's ink, which is also the label colour targetColours
    // returns in each state.
    content().paint(painter, QRectF(rect()).adjusted(backInset, 0, -backInset, 0), backLabelStyle());
}

LIconButton::LIconButton(LIconButtonSpec spec, QWidget *parent)
    : LButtonBase(parent)
{
    setSpec(std::move(spec));
}

void LIconButton::setSpec(LIconButtonSpec spec)
{
    _spec = std::move(spec);
    setObjectName(_spec.key);
    // An absent tooltip is written as an empty string, so a new spec without one clears the text
    // left by the previous spec.
    setToolTip(_spec.tooltip.value_or(QString()));
    setAccessibleName(_spec.tooltip.value_or(QString()));
    // Both limits are fixed, and Qt informs the parent layout when they change, so no
    // updateGeometry call follows as in the other buttons.
    setFixedSize(int(std::ceil(_spec.size)), int(std::ceil(_spec.size)));
    setPressAction(_spec.onPressed);
    update();
}

QColor LIconButton::iconColour() const
{
    // An empty action makes the icon faint even when the spec names a colour.
    if (!_spec.onPressed) {
        return QColor::fromRgba(LPalette::faint);
    }
    return _spec.colour.value_or(QColor::fromRgba(LPalette::secondaryText));
}

QSize LIconButton::sizeHint() const { return {int(std::ceil(_spec.size)), int(std::ceil(_spec.size))}; }

std::pair<QColor, QColor> LIconButton::targetColours() const
{
    const QColor ink = QColor::fromRgba(LPalette::ink);
    const LButtonState now = state();
    const QColor overlay = now == LButtonState::pressed ? withOpacity(ink, 0.10)
                           : isHighlighted(now)         ? withOpacity(ink, 0.04)
                                                        : QColor(Qt::transparent);
    // A round button has no ground of its own at rest; a circle appears only with the overlay.
    const QColor base = _spec.round ? QColor(Qt::transparent) : QColor::fromRgba(LPalette::quietFill);
    return {blendOver(base, overlay), iconColour()};
}

void LIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    if (_spec.round) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(shownFill());
        painter.drawEllipse(box);
    } else {
        paintRounded(painter, box, LRadius::control, shownFill());
    }
    // The icon is centred in the button: in a box of 40 the default side of 17 starts at 11.5.
    const qreal side = _spec.icon.size.value_or(17);
    // A colour set on the icon itself comes before iconColour(), and so also before the faint
    // colour of a button without an action.
    const QColor colour = _spec.icon.colour.value_or(iconColour());
    paintLineIcon(painter, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side),
                  _spec.icon.markup, colour, _spec.icon.strokeWidth);
}

LLinkButton::LLinkButton(LLinkButtonSpec spec, QWidget *parent)
    : LButtonBase(parent)
{
    setSpec(std::move(spec));
}

void LLinkButton::setSpec(LLinkButtonSpec spec)
{
    _spec = std::move(spec);
    setObjectName(_spec.key);
    setText(_spec.label);
    setAccessibleName(_spec.label);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setPressAction(_spec.onPressed);
    updateGeometry();
    update();
}

QColor LLinkButton::labelColour() const
{
    // Without an action the label and icon turn faint, while the overlay goes on using the spec's
    // colour.
    return _spec.onPressed ? _spec.colour : QColor::fromRgba(LPalette::faint);
}

LTextStyle LLinkButton::labelStyle() const
{
    LTextStyle style;
    style.size = 13.5;
    style.weight = 700;
    style.colour = labelColour();
    return style;
}

QSize LLinkButton::sizeHint() const
{
    // The 6 is the icon gap that paintEvent sets. The 24 and 16 added below are its margins of 12
    // at the sides and 8 at top and bottom. Text 60.4 wide with an icon gives 22 + 60.4 + 24 =
    // 106.4, rounded up to 107.
    const qreal icon = _spec.icon.isNull() ? 0 : 16 + 6;
    const LTextStyle style = labelStyle();
    return {int(std::ceil(icon + naturalTextWidth(_spec.label, style) + 24)),
            int(std::ceil(std::max<qreal>(style.lineBox(), icon > 0 ? 16 : 0) + 16))};
}

std::pair<QColor, QColor> LLinkButton::targetColours() const
{
    const LButtonState now = state();
    const QColor overlay = now == LButtonState::pressed ? withOpacity(_spec.colour, 0.12)
                           : isHighlighted(now)         ? withOpacity(_spec.colour, 0.08)
                                                        : QColor(Qt::transparent);
    // A link has no ground colour, so the overlay alone is the fill. At rest it is transparent and
    // paintRounded draws nothing.
    return {overlay, labelColour()};
}

void LLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRounded(painter, rect(), LRadius::control, shownFill());
    LButtonContent row{.label = _spec.label, .icon = _spec.icon, .iconColour = labelColour()};
    // Must equal the gap counted in sizeHint, or the label gets a different width from the one
    // measured for it.
    row.iconGap = 6;
    LTextStyle style = labelStyle();
    row.paint(painter, QRectF(rect()).adjusted(12, 8, -12, -8), style);
}
