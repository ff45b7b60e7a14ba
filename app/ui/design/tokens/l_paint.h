#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

// Painting shared by the controls. A soft shadow as the design system writes it: a colour, an offset down and
// a blur radius (the sigma of the Gaussian is 0.57735 × blur + 0.5).
struct LShadow
{
    QColor colour{};
    qreal offsetY = 0;
    qreal blur = 0;
};

// Paints the shadow of a rounded rectangle (top corners and bottom corners may differ).
void paintShadow(QPainter &painter, const QRectF &shape, qreal topRadius, qreal bottomRadius,
                 const LShadow &shadow);

// Fills a rounded rectangle without an outline; a fully transparent colour draws nothing.
void fillRounded(QPainter &painter, const QRectF &rect, qreal radius, const QColor &colour);

// The round shade of a small tappable glyph while hovered or pressed; nothing at rest.
void paintRoundTapShade(QPainter &painter, const QRectF &circle, bool hovered, bool down);
