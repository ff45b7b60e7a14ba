/*
 * Draws a lightning mark as a filled polygon and sets it beside a text in a small label. The mark
 * keeps only a size and a colour; its outline is computed again at each paint. Both widgets have
 * fixed size policies, so a layout does not stretch them.
 */
#include "ui/design/signal/l_signal_marks.h"

#include "ui/design/tokens/l_text_label.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

SBolt::SBolt(qreal size, QColor colour, QWidget *parent)
    : QWidget(parent)
    , _size(size)
    , _colour(colour)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Mouse events go to the widget under the mark.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QPolygonF SBolt::shape(qreal size)
{
    // The points lie on a 24-unit grid: a size of 15 gives a scale of 0.625, and (13, 2) becomes
    // (8.125, 1.25).
    const qreal scale = size / 24;
    QPolygonF polygon;
    for (const QPointF point : {QPointF(13, 2), QPointF(4, 14), QPointF(11, 14), QPointF(10, 22),
                                QPointF(19, 10), QPointF(12, 10)}) {
        polygon << point * scale;
    }
    return polygon;
}

void SBolt::setColour(const QColor &colour)
{
    // Only a new colour changes the pixels.
    if (colour != _colour) {
        _colour = colour;
        update();
    }
}

QSize SBolt::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off at the edge.
    return {int(std::ceil(_size)), int(std::ceil(_size))};
}

void SBolt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_colour);
    painter.drawPolygon(shape(_size));
}

SiLabel::SiLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new SBolt(15, QColor::fromRgba(LPalette::accent)), 0, Qt::AlignVCenter);
    auto *label = new LTextLabel(text, {.size = 12.5, .weight = 700, .colour = QColor::fromRgba(0xFF0052CC)});
    label->setMaxLines(1);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(label, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
