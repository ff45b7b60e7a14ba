/*
 * Turns button specs into colours, sizes and painting. The look functions derive a look from a
 * spec and a state, and LLookButton takes its size hints, target colours and painting from one
 * look; the icon and link buttons work these out in their own methods. Fills are painted from
 * shownFill, not straight from the target, so that changes between states are animated. Each
 * constructor goes through setSpec, which stores the spec before applying the identity, because
 * that step already asks for colours and they depend on the stored spec.
 */
#include "ui/design/buttons/l_buttons.h"

#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_paint.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QColor white = QColor::fromRgba(0xFFFFFFFF);

QSize buttonSize(qreal contentWidth, qreal inset, qreal height)
{
    // Rounded up so that a fraction is not cut off: content 61.2 wide with insets of 16 needs 93.2
    // and gets 94.
    return {int(std::ceil(contentWidth + 2 * inset)), int(std::ceil(height))};
}

void applyWidthPolicy(QWidget &button, bool fullWidth)
{
    // Maximum makes the size hint the upper limit, so a layout may squeeze the button but not
    // stretch it; Expanding takes the free width. The height is fixed either way.
    button.setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
}

} // namespace

LButtonLook primaryButtonLook(const LPrimaryButtonSpec &spec, LButtonState state)
{
    const LButtonToneColors tone = buttonToneColors(spec.tone);
    const QColor fill = QColor::fromRgba(tone.fill);
    const QColor label = QColor::fromRgba(tone.label);
    LButtonLook look;
    const bool disabled = state == LButtonState::disabled;
    // A disabled button keeps its tone's fill at 0.40, but on a dark ground it takes white at 0.12
    // whatever the tone.
    look.fill = disabled ? (spec.onDark ? withOpacity(white, 0.12) : withOpacity(fill, 0.40)) : fill;
    look.label = disabled
                     ? (spec.onDark ? QColor::fromRgba(LPalette::disabledOnDark) : withOpacity(label, 0.60))
                     : label;
    // The highlight is made of the label's colour, so hover and press shift the fill towards the
    // label.
    look.overlay = stateOverlay(state, label, 0.08, 0.18);
    // The icon and the key hint keep the tone's label colour, also when disabled.
    look.icon = label;
    look.keyHintColour = label;
    look.height = spec.height.value_or(spec.compact ? 40 : 44);
    look.sideInset = spec.compact ? 14 : 16;
    look.labelStyle.weight = 700;
    look.labelStyle.size = spec.compact ? 13.5 : 14;
    if (spec.compact) {
        look.labelStyle.letterSpacing = -0.1;
        look.labelStyle.figures = LFigures::tabular;
    }
    look.labelStyle.colour = look.label;
    return look;
}

LButtonLook secondaryButtonLook(const LSecondaryButtonSpec &spec, LButtonState state)
{
    QColor label;
    QColor fill;
    // The order decides when several flags are set: onDark beats danger, and danger beats accent.
    // The weight below looks at accent alone, so a button with both danger and accent has the
    // danger colours at weight 800.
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
    look.fill = fill;
    look.icon = label;
    // Disabling changes only the label; the fill and the icon keep their colours.
    look.label = state == LButtonState::disabled
                     ? (spec.onDark ? withOpacity(label, 0.5) : QColor::fromRgba(LPalette::faint))
                     : label;
    const QColor overlayBase = spec.onDark ? white : QColor::fromRgba(LPalette::ink);
    look.overlay = stateOverlay(state, overlayBase, spec.onDark ? 0.06 : 0.04, spec.onDark ? 0.14 : 0.10);
    // Without an explicit height, onDark gives 54 even when compact is set, while the inset and
    // the letter spacing still follow compact.
    look.height = spec.height.value_or(spec.onDark ? 54 : (spec.compact ? 40 : 44));
    look.sideInset = spec.sideInset.value_or(spec.compact ? 14 : 16);
    look.labelStyle.size = spec.fontSize.value_or(spec.onDark ? 14.5 : (spec.compact ? 13.5 : 14));
    look.labelStyle.weight = spec.accent ? 800 : 600;
    look.labelStyle.figures = LFigures::tabular;
    look.labelStyle.letterSpacing = spec.compact ? -0.1 : 0;
    look.labelStyle.colour = look.label;
    return look;
}

LButtonLook backButtonLook(LButtonState state)
{
    // Fill and label stay the same in every state; only the overlay follows it.
    const QColor ink = QColor::fromRgba(LPalette::ink);
    LButtonLook look;
    look.fill = QColor::fromRgba(LPalette::quietFill);
    look.overlay = stateOverlay(state, ink, 0.04, 0.10);
    look.label = ink;
    look.icon = ink;
    look.height = 40;
    look.sideInset = 14;
    look.labelStyle.size = 14;
    look.labelStyle.weight = 700;
    look.labelStyle.colour = ink;
    return look;
}

LLookButton::LLookButton(QWidget *parent)
    : LButtonBase(parent)
{
}

QSize LLookButton::sizeHint() const
{
    const LButtonLook l = look();
    return buttonSize(contentFor(l).naturalWidth(l.labelStyle), l.sideInset, l.height);
}

QSize LLookButton::minimumSizeHint() const
{
    // Leaves the label out, so a tight layout can shrink the label to nothing while the icon, the
    // hint and the insets keep their room.
    const LButtonLook l = look();
    return buttonSize(contentFor(l).fixedWidth(), l.sideInset, l.height);
}

std::pair<QColor, QColor> LLookButton::targetColours() const
{
    const LButtonLook l = look();
    // The overlay is folded into the fill here, so the base class has a single fill colour to
    // animate.
    return {blendOver(l.fill, l.overlay), l.label};
}

void LLookButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    LButtonLook l = look();
    fillRounded(painter, rect(), LRadius::control, shownFill());
    // The look already carries the target colour; this replaces it in the local copy with the one
    // the animation has reached. The icon is drawn in the look's own colour, so it does not fade
    // with the label.
    l.labelStyle.colour = shownLabel();
    contentFor(l).paint(painter, QRectF(rect()).adjusted(l.sideInset, 0, -l.sideInset, 0), l.labelStyle);
}

LPrimaryButton::LPrimaryButton(LPrimaryButtonSpec spec, QWidget *parent)
    : LLookButton(parent)
{
    setSpec(std::move(spec));
}

void LPrimaryButton::setSpec(LPrimaryButtonSpec spec)
{
    _spec = std::move(spec);
    setAutofocus(_spec.autofocus);
    applyWidthPolicy(*this, _spec.fullWidth);
    // Comes last because it refreshes the colours from _spec; an empty onPressed disables the
    // button.
    applyIdentity(_spec.key, _spec.label, _spec.onPressed);
}

LButtonContent LPrimaryButton::contentFor(const LButtonLook &look) const
{
    return {.label = _spec.label,
            .keyHint = _spec.keyHint,
            .icon = _spec.icon,
            .keyHintColour = look.keyHintColour,
            .iconColour = look.icon};
}

LSecondaryButton::LSecondaryButton(LSecondaryButtonSpec spec, QWidget *parent)
    : LLookButton(parent)
{
    setSpec(std::move(spec));
}

void LSecondaryButton::setSpec(LSecondaryButtonSpec spec)
{
    _spec = std::move(spec);
    applyWidthPolicy(*this, _spec.fullWidth);
    setAutofocus(_spec.autofocus);
    applyIdentity(_spec.key, _spec.label, _spec.onPressed);
}

LButtonContent LSecondaryButton::contentFor(const LButtonLook &look) const
{
    // No key-hint colour: the hint keeps its own grey.
    return {.label = _spec.label, .keyHint = _spec.keyHint, .icon = _spec.icon, .iconColour = look.icon};
}

LBackButton::LBackButton(LBackButtonSpec spec, QWidget *parent)
    : LLookButton(parent)
{
    setSpec(std::move(spec));
}

void LBackButton::setSpec(LBackButtonSpec spec)
{
    _spec = std::move(spec);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    applyIdentity(_spec.key, _spec.label, _spec.onPressed);
}

LButtonContent LBackButton::contentFor(const LButtonLook &look) const
{
    // The hint is only painted text; drawing it does not bind the key.
    LButtonContent row{.label = _spec.label,
                       .keyHint = QStringLiteral("Esc"),
                       .icon = {.markup = LControlGlyphs::backArrow(), .strokeWidth = 2.2},
                       .iconColour = look.icon};
    row.hintGap = 8;
    return row;
}

LIconButton::LIconButton(LIconButtonSpec spec, QWidget *parent)
    : LButtonBase(parent)
{
    setSpec(std::move(spec));
}

void LIconButton::setSpec(LIconButtonSpec spec)
{
    _spec = std::move(spec);
    // An icon button draws no label, so the tooltip also serves below as its text and accessible
    // name; without a tooltip they are empty.
    setToolTip(_spec.tooltip.value_or(QString()));
    setFixedSize(int(std::ceil(_spec.size)), int(std::ceil(_spec.size)));
    // The action is copied into the base, not moved out of the spec, because iconColour tests
    // _spec.onPressed to tell a working button from one without an action.
    applyIdentity(_spec.key, _spec.tooltip.value_or(QString()), _spec.onPressed);
}

QColor LIconButton::iconColour() const
{
    if (!_spec.onPressed) {
        return QColor::fromRgba(LPalette::faint);
    }
    return _spec.colour.value_or(QColor::fromRgba(LPalette::secondaryText));
}

QSize LIconButton::sizeHint() const
{
    return {int(std::ceil(_spec.size)), int(std::ceil(_spec.size))};
}

std::pair<QColor, QColor> LIconButton::targetColours() const
{
    const QColor overlay = stateOverlay(state(), QColor::fromRgba(LPalette::ink), 0.04, 0.10);
    // A round button has no fill at rest: over a transparent base the blend yields the overlay
    // itself, so the circle appears only on hover, focus or press.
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
        fillRounded(painter, box, LRadius::control, shownFill());
    }
    const qreal side = _spec.icon.size.value_or(17);
    // A colour set on the icon wins even when the button has no action. Either way it is read
    // directly, so the icon changes at once while the fill is animated.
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
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    applyIdentity(_spec.key, _spec.label, _spec.onPressed);
}

QColor LLinkButton::labelColour() const
{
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
    // 16 is the default icon size of LButtonContent and 6 the gap set in paintEvent; the width is
    // short or long if they drift apart.
    const qreal icon = _spec.icon.isNull() ? 0 : 16 + 6;
    const LTextStyle style = labelStyle();
    // 24 and 16 are the insets of paintEvent, 12 on each side and 8 above and below. A label 50.3
    // wide with an icon needs 22 + 50.3 + 24 = 96.3 and gets 97.
    return {int(std::ceil(icon + naturalTextWidth(_spec.label, style) + 24)),
            int(std::ceil(std::max<qreal>(style.lineBox(), icon > 0 ? 16 : 0) + 16))};
}

std::pair<QColor, QColor> LLinkButton::targetColours() const
{
    // There is no base fill to blend with: the overlay is the whole background, so an idle or
    // disabled link shows as bare text and icon.
    return {stateOverlay(state(), _spec.colour, 0.08, 0.12), labelColour()};
}

void LLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rect(), LRadius::control, shownFill());
    // Icon and label take labelColour directly, not shownLabel, so only the background fades
    // between states.
    LButtonContent row{.label = _spec.label, .icon = _spec.icon, .iconColour = labelColour()};
    row.iconGap = 6;
    LTextStyle style = labelStyle();
    row.paint(painter, QRectF(rect()).adjusted(12, 8, -12, -8), style);
}
