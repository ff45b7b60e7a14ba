/*
 * Paints a filled box with optional rounding, an optional border and a hairline along one edge,
 * and supplies two helpers: one makes line-capped text labels, the other takes a replaced widget
 * off the screen without destroying it in the middle of an event.
 */
#include "ui/sale/screen/sale_surface.h"

#include "ui/design/tokens/l_tokens.h"

#include <QPainter>
#include <QPainterPath>

SaleSurface::SaleSurface(QRgb fill, Rule rule, qreal radius, QWidget *parent)
    : LTapSurface(parent)
    , _fill(fill)
    , _rule(rule)
    , _radius(radius)
{
    setDisablesWithoutAction(false);
    setFocusPolicy(Qt::NoFocus);
    // A box, not a button: it takes the room its layout gives it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void SaleSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side centres the 1-wide border on whole pixels: in a 100-wide widget
    // it runs from 0.5 to 99.5, so antialiasing does not smear it over two columns.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, _radius, _radius);
    painter.fillPath(path, QColor::fromRgba(_fill));
    if (_border) {
        painter.setPen(QPen(QColor::fromRgba(*_border), 1));
        painter.drawPath(path);
    }
    painter.setPen(QPen(QColor::fromRgba(LPalette::line), 1));
    switch (_rule) {
    case Rule::none:
        break;
    case Rule::top:
        painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
        break;
    case Rule::bottom:
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
        break;
    case Rule::left:
        painter.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
        break;
    }
}

LTextLabel *saleText(const QString &text, qreal size, int weight, QRgb colour, int lines)
{
    auto *label = new LTextLabel(text, {.size = size, .weight = weight, .colour = QColor::fromRgba(colour)});
    label->setMaxLines(lines);
    return label;
}

void retireWidget(QWidget *part)
{
    part->hide();
    // Detached so that the old parent can no longer delete it; the pending deleteLater() is then
    // what frees it.
    part->setParent(nullptr);
    part->deleteLater();
}
