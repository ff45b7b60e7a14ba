/*
 * Gives the buttons their shared behaviour and the arithmetic of their colours and content row.
 * Hover, focus, press and enabled changes lead to refreshColours, which asks the subclass for the
 * target fill and label and either adopts them at once or animates from the colours now shown; the
 * subclass paints with shownFill and shownLabel. The press action also decides whether the button
 * is enabled. Because targetColours is pure virtual, the constructor only connects refreshColours,
 * and the first refresh has to wait until the subclass has its own fields set.
 */
#include "ui/design/buttons/l_button_base.h"

#include "ui/design/tokens/l_key_hint.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

QColor blendOver(const QColor &base, const QColor &overlay)
{
    const float a = overlay.alphaF();
    const float outAlpha = a + base.alphaF() * (1 - a);
    // Two fully transparent colours would otherwise divide by zero below.
    if (outAlpha <= 0) {
        return Qt::transparent;
    }
    const auto channel = [&](float over, float under) {
        return (over * a + under * base.alphaF() * (1 - a)) / outAlpha;
    };
    QColor result;
    result.setRgbF(channel(overlay.redF(), base.redF()), channel(overlay.greenF(), base.greenF()),
                   channel(overlay.blueF(), base.blueF()), outAlpha);
    return result;
}

QColor stateOverlay(LButtonState state, const QColor &base, qreal hover, qreal pressed)
{
    switch (state) {
    case LButtonState::pressed:
        return withOpacity(base, pressed);
    case LButtonState::hovered:
    case LButtonState::focused:
        return withOpacity(base, hover);
    case LButtonState::idle:
    case LButtonState::disabled:
        break;
    }
    return Qt::transparent;
}

qreal LButtonContent::fixedWidth() const
{
    qreal width = 0;
    if (!icon.isNull()) {
        width += icon.size.value_or(iconSize) + iconGap;
    }
    if (keyHint) {
        width += hintGap + naturalTextWidth(*keyHint, keyHintStyle(keyHintColour));
    }
    return width;
}

qreal LButtonContent::naturalWidth(const LTextStyle &labelStyle) const
{
    return fixedWidth() + naturalTextWidth(label, labelStyle);
}

void LButtonContent::paint(QPainter &painter, const QRectF &box, const LTextStyle &labelStyle) const
{
    // The label gets what the icon and hint leave, but not less than zero. In a box 100 wide with
    // fixed parts of 40, a label of 80 is drawn 60 wide; a label of 30 leaves 30 over, so the row
    // starts 15 in.
    const qreal labelWidth =
        std::max<qreal>(0, std::min(naturalTextWidth(label, labelStyle), box.width() - fixedWidth()));
    qreal x = box.left() + std::max<qreal>(0, (box.width() - fixedWidth() - labelWidth) / 2);
    const qreal middle = box.center().y();
    if (!icon.isNull()) {
        const qreal side = icon.size.value_or(iconSize);
        paintLineIcon(painter, QRectF(x, middle - side / 2, side, side), icon.markup,
                      icon.colour.value_or(iconColour), icon.strokeWidth);
        x += side + iconGap;
    }
    const qreal box1 = labelStyle.lineBox();
    paintText(painter, QRectF(x, middle - box1 / 2, labelWidth, box1), label, labelStyle, 1);
    x += labelWidth;
    if (keyHint) {
        const LTextStyle hintStyle = keyHintStyle(keyHintColour);
        x += hintGap;
        const qreal hintBox = hintStyle.lineBox();
        paintText(painter,
                  QRectF(x, middle - hintBox / 2, naturalTextWidth(*keyHint, hintStyle) + 1, hintBox),
                  *keyHint, hintStyle, 0);
    }
}

LButtonBase::LButtonBase(QWidget *parent)
    : QAbstractButton(parent)
    , _animation(new QVariantAnimation(this))
{
    // Without this attribute Qt sends no hover events, and event() would not learn that the
    // pointer came or went.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    _animation->setDuration(LMotion::buttonStateMs);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal t = value.toReal();
        _fill = mixColours(_fromFill, _toFill, t);
        _label = mixColours(_fromLabel, _toLabel, t);
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_pressAction) {
            // Keep the action alive while it runs: it may rebuild this button with another one.
            const std::function<void()> action = _pressAction;
            action();
        }
    });
    connect(this, &QAbstractButton::pressed, this, &LButtonBase::refreshColours);
    connect(this, &QAbstractButton::released, this, &LButtonBase::refreshColours);
}

LButtonBase::~LButtonBase() = default;

LButtonState LButtonBase::state() const
{
    // The order of the tests is the precedence: a focused button under the mouse counts as
    // hovered, and a disabled one is disabled whatever the mouse and focus say.
    if (!isEnabled()) {
        return LButtonState::disabled;
    }
    if (isDown()) {
        return LButtonState::pressed;
    }
    if (underMouse()) {
        return LButtonState::hovered;
    }
    if (hasFocus()) {
        return LButtonState::focused;
    }
    return LButtonState::idle;
}

void LButtonBase::applyIdentity(const QString &key, const QString &label, std::function<void()> action)
{
    setObjectName(key);
    setText(label);
    setAccessibleName(label);
    setPressAction(std::move(action));
    // A new label changes the size hint, so the layout has to be told.
    updateGeometry();
    update();
}

void LButtonBase::setPressAction(std::function<void()> action)
{
    _pressAction = std::move(action);
    const bool enabled = bool(_pressAction);
    // This triggers a colour refresh only when the flag really changes; the explicit one below
    // covers a button that stays enabled but has a new look.
    setEnabled(enabled);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    refreshColours();
}

void LButtonBase::refreshColours()
{
    const auto [fill, label] = targetColours();
    if (!_hasColours || !isVisible()) {
        _animation->stop();
        _fill = fill;
        _label = label;
        _hasColours = true;
        update();
        return;
    }
    // The same target reported twice must not restart a running change. The Running test is needed
    // because the branch above leaves _toFill and _toLabel untouched, so they may be out of date
    // when nothing runs.
    if (fill == _toFill && label == _toLabel && _animation->state() == QAbstractAnimation::Running) {
        return;
    }
    // Starting from the colours shown now, perhaps halfway through a change, avoids a jump when
    // the state turns again.
    _fromFill = _fill;
    _fromLabel = _label;
    _toFill = fill;
    _toLabel = label;
    _animation->stop();
    _animation->start();
}

bool LButtonBase::event(QEvent *event)
{
    const bool result = QAbstractButton::event(event);
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        refreshColours();
    }
    return result;
}

void LButtonBase::keyPressEvent(QKeyEvent *event)
{
    // A held Enter clicks once; its repeats go to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void LButtonBase::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    if (!_shown) {
        // Set even when focus is not taken, so a button that was disabled at its first show does
        // not grab the focus at a later one.
        _shown = true;
        if (_autofocus && isEnabled()) {
            setFocus(Qt::OtherFocusReason);
        }
    }
}

void LButtonBase::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    refreshColours();
}

void LButtonBase::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    refreshColours();
}

void LButtonBase::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        refreshColours();
    }
}
