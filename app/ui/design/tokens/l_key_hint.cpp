/*
 * Draws a short key text in a style that keyHintStyle builds once, at construction. The size hint
 * and the painting measure the same text with the same style, so the fixed-size widget fits what
 * it shows.
 */
#include "ui/design/tokens/l_key_hint.h"

#include <QPainter>

#include <cmath>

LTextStyle keyHintStyle(const std::optional<QColor> &colour)
{
    LTextStyle style;
    style.mono = true;
    style.size = 11;
    style.weight = 600;
    style.lineHeight = 1.0;
    style.colour = colour ? withOpacity(*colour, 0.75) : QColor::fromRgba(LPalette::muted);
    return style;
}

LKeyHint::LKeyHint(const QString &keyText, const std::optional<QColor> &colour, QWidget *parent)
    : QWidget(parent)
    , _keyText(keyText)
    , _style(keyHintStyle(colour))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Both measures are rounded up, since rounding down would leave the widget a fraction too small.
QSize LKeyHint::sizeHint() const
{
    return {int(std::ceil(naturalTextWidth(_keyText, _style))), int(std::ceil(_style.lineBox()))};
}

void LKeyHint::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // One line always: a long key text is never wrapped or cut.
    paintText(painter, QRectF(0, 0, naturalTextWidth(_keyText, _style) + 1, height()), _keyText, _style, 0);
}
