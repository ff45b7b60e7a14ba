/*
 * Places a child widget in a scroll area and lays an arrow over each end. An arrow tap, or focus
 * landing on a control inside the child, starts a slide whose values drive the horizontal scroll
 * bar. The bar's own signals then work out which sides hold more content, which shows or hides the
 * arrows and redraws the fade. The bar is the single source of the position; the two edge flags
 * only remember the last result, so unchanged edges cost nothing.
 */
#include "ui/design/table/l_scroll_arrows.h"

#include "ui/design/buttons/l_tap.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/line_icon/line_icon.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Width in pixels of the fade at an edge, and also the margin that reveal keeps around a focused
// control.
constexpr qreal fadeWidth = 68;

class Arrow final : public LTapSurface
{
public:
    Arrow(const QString &glyph, QWidget *parent)
        : LTapSurface(parent)
        , _glyph(glyph)
    {
        setFixedSize(26, 30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 36-pixel shade is centred on a 26 by 30 widget, so it starts at (-5, -3) and is
        // clipped by the widget's bounds.
        paintRoundTapShade(painter, QRectF(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36), isHovered(),
                           isDown());
        const qreal side = 16;
        paintLineIcon(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), _glyph,
                      QColor::fromRgba(LPalette::secondaryText), 2.4);
    }

private:
    QString _glyph;
};

} // namespace

LArrowScroll::LArrowScroll(QWidget *child, qreal step, const QString &keyPrefix, QWidget *parent)
    : QWidget(parent)
    , _child(child)
    , _step(step)
    , _scroll(new LScrollArea(this))
    , _left(new Arrow(LIcons::chevronLeft(), this))
    , _right(new Arrow(LIcons::chevronRight(), this))
    , _slide(new QVariantAnimation(this))
    , _fade(new QGraphicsOpacityEffect(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lBareScroll(_scroll);
    _scroll->setWidget(child);
    // This must follow setWidget, which turns the child's background filling on.
    child->setAutoFillBackground(false);
    _scroll->setGraphicsEffect(_fade);
    child->installEventFilter(this);
    _left->setObjectName(keyPrefix + QStringLiteral("-izq"));
    _right->setObjectName(keyPrefix + QStringLiteral("-der"));
    _left->setAction([this] { go(-1); });
    _right->setAction([this] { go(1); });
    _left->hide();
    _right->hide();
    _slide->setDuration(220);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { _scroll->horizontalScrollBar()->setValue(value.toInt()); });
    connect(_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshEdges(); });
    // A change of range can open or close the right edge while the position stays the same, so
    // value changes alone are not enough.
    connect(_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { refreshEdges(); });
    // A control of the row given the keyboard, by Tab or back after a redraw, is slid into sight
    // clear of the faded edges; once the row is laid out, as a redrawn row is not yet.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now != nullptr && _child->isAncestorOf(now)) {
            // The guarded pointer turns null if the control is deleted before the delayed call
            // runs.
            QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(now)] { reveal(target); });
        }
    });
}

void LArrowScroll::reveal(QWidget *target)
{
    // The focus may have moved on, or the control may have left the row, since the call was
    // queued.
    if (target == nullptr || !target->hasFocus() || !_child->isAncestorOf(target)) {
        return;
    }
    const int left = target->mapTo(_child, QPoint()).x();
    const int right = left + target->width();
    const int margin = int(fadeWidth);
    int wanted = offset();
    if (left - margin < wanted) {
        // The row moves just far enough to clear the margin. With a width of 400, an offset of 0
        // and a control from 380 to 440, the right side needs 440 + 68 - 400 = 108.
        wanted = left - margin;
    } else if (right + margin > wanted + width()) {
        wanted = right + margin - width();
    }
    wanted = std::clamp(wanted, 0, maxOffset());
    if (wanted == offset()) {
        return;
    }
    _slide->stop();
    _slide->setStartValue(offset());
    _slide->setEndValue(wanted);
    _slide->start();
}

int LArrowScroll::offset() const
{
    return _scroll->horizontalScrollBar()->value();
}

int LArrowScroll::maxOffset() const
{
    return _scroll->horizontalScrollBar()->maximum();
}

QSize LArrowScroll::sizeHint() const
{
    return {_child->sizeHint().width(), _child->sizeHint().height()};
}

QSize LArrowScroll::minimumSizeHint() const
{
    // The zero minimum width lets a parent layout make this narrower than its content, which is
    // what gives it something to scroll.
    return {0, _child->sizeHint().height()};
}

bool LArrowScroll::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _child && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        // A layout request means the child's contents may have changed their size, so its width is
        // taken from its hint again.
        if (event->type() == QEvent::LayoutRequest) {
            _child->resize(_child->sizeHint().width(), height());
        }
        refreshEdges();
    }
    // The event is only observed; the child still has to handle it.
    return false;
}

void LArrowScroll::resizeEvent(QResizeEvent *)
{
    _scroll->setGeometry(rect());
    // The child fills the full width when its content is narrower: a hint of 300 in a width of 500
    // gives 500, while a hint of 800 stays 800.
    _child->resize(std::max(_child->sizeHint().width(), width()), height());
    placeArrows();
    refreshEdges();
    // The mask depends on the width, and refreshEdges returns early when neither edge changed, so
    // it is rebuilt here as well.
    applyFade();
}

void LArrowScroll::placeArrows()
{
    const int top = (height() - 30) / 2;
    _left->move(0, top);
    _right->move(width() - 26, top);
}

void LArrowScroll::refreshEdges()
{
    if (!isVisible() && !isVisibleTo(window())) {
        return;
    }
    const int value = offset();
    // Two pixels of slack count as the end: with a maximum of 300, offsets up to 2 hide the left
    // arrow and those from 298 hide the right one.
    const bool left = value > 2;
    const bool right = value < maxOffset() - 2;
    if (left == _canLeft && right == _canRight) {
        return;
    }
    _canLeft = left;
    _canRight = right;
    _left->setVisible(left);
    _right->setVisible(right);
    _left->raise();
    _right->raise();
    applyFade();
}

void LArrowScroll::applyFade()
{
    if (!_canLeft && !_canRight) {
        _fade->setEnabled(false);
        return;
    }
    // Gradient stops are fractions of the width: 340 pixels give 68 / 340 = 0.2, so the fades end
    // at 0.2 and 0.8. The lower bound on the divisor keeps the fraction within 1 and avoids
    // dividing by zero.
    const qreal share = fadeWidth / std::max<qreal>(width(), fadeWidth);
    QLinearGradient mask(0, 0, width(), 0);
    mask.setColorAt(0, _canLeft ? Qt::transparent : Qt::black);
    mask.setColorAt(share, Qt::black);
    mask.setColorAt(1 - share, Qt::black);
    mask.setColorAt(1, _canRight ? Qt::transparent : Qt::black);
    _fade->setOpacityMask(mask);
    _fade->setEnabled(true);
}

void LArrowScroll::go(int direction)
{
    // With a step of 200, a maximum of 300 and an offset of 150, going right aims at 350 and stops
    // at 300. The slide starts from the current offset, so a tap during a slide continues without
    // a jump.
    const int target = std::clamp(int(std::round(offset() + direction * _step)), 0, maxOffset());
    _slide->stop();
    _slide->setStartValue(offset());
    _slide->setEndValue(target);
    _slide->start();
}
