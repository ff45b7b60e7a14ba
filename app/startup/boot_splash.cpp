/*
 * Builds a waiting screen: the mark, a spinner and an optional message, centred between two
 * stretches. The spinner drives itself: showing it starts a timer, each tick advances the angle
 * and asks for a repaint, and hiding it stops the timer.
 */
#include "startup/boot_splash.h"

#include "ui/brand_logo/brand_logo.h"
#include "ui/design/tokens/l_text_label.h"

#include <QPainter>
#include <QTimerEvent>
#include <QVBoxLayout>

BootSplash::BootSplash(const std::optional<QString> &message, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("arranque-splash"));
    auto *outer = new QVBoxLayout(this);
    outer->addStretch();
    auto *mark = new BrandMark(56, 1.0);
    outer->addWidget(mark, 0, Qt::AlignHCenter);
    outer->addSpacing(24);
    outer->addWidget(new BootSpinner, 0, Qt::AlignHCenter);
    if (message) {
        outer->addSpacing(16);
        auto *text = new LTextLabel(
            *message, LTextStyle{.size = 14, .weight = 400, .colour = QColor::fromRgba(0xFF5A6B85)});
        text->setObjectName(QStringLiteral("arranque-mensaje"));
        outer->addWidget(text, 0, Qt::AlignHCenter);
    }
    outer->addStretch();
}

BootSpinner::BootSpinner(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(20, 20);
}

void BootSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr qreal stroke = 2.4;
    QPen pen(QColor::fromRgba(LPalette::accent), stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The pen is centred on its path, so the box shrinks by half a stroke a side, from 20 to 17.6
    // px, or the arc's edge would be clipped.
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    constexpr int sweep = 270;
    // Arc angles are sixteenths of a degree, counter-clockwise: the minus makes it turn clockwise,
    // and an _angle of 12 starts at -192.
    painter.drawArc(box, -_angle * 16, sweep * 16);
}

void BootSpinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == _timer) {
        _angle = (_angle + 12) % 360;
        update();
    }
}

void BootSpinner::showEvent(QShowEvent *)
{
    // Zero means no timer is running; the check keeps a repeated show from starting a second one.
    if (_timer == 0) {
        constexpr int frameMs = 33;
        _timer = startTimer(frameMs);
    }
}

void BootSpinner::hideEvent(QHideEvent *)
{
    if (_timer != 0) {
        killTimer(_timer);
        _timer = 0;
    }
}
