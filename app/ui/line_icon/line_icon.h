#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QPainter;

// An icon handed to a control: its markup (from LIcons), stroke width, and optionally a size and
// colour of its own, which the control then keeps instead of its own choice.
struct LIconRef
{
    QString markup{};
    qreal strokeWidth = 2.0;
    std::optional<qreal> size{};
    std::optional<QColor> colour{};

    bool isNull() const { return markup.isEmpty(); }
};

// The SVG document a line icon is drawn from: the icon's markup inside the root element that
// sets the grid, the black stroke that only defines the shape, and round caps and joins.
QString lineIconDocument(const QString &icon, qreal strokeWidth);

// The icon drawn in a size × size box with every stroke in the colour, keeping the stroke's
// coverage. Drawings are cached by everything that changes their pixels.
QImage renderLineIcon(const QString &icon, qreal size, const QColor &colour, qreal strokeWidth,
                      qreal devicePixelRatio = 1.0);
void paintLineIcon(QPainter &painter, const QRectF &box, const QString &icon, const QColor &colour,
                   qreal strokeWidth);

// A line icon as a control: it takes its size in both directions and draws only the strokes.
class LineIcon final : public QWidget
{
    Q_OBJECT

public:
    LineIcon(const QString &icon, qreal size, const QColor &colour, qreal strokeWidth,
             QWidget *parent = nullptr);

    void setColour(const QColor &colour);
    const QString &icon() const { return _icon; }
    const QColor &colour() const { return _colour; }
    qreal strokeWidth() const { return _strokeWidth; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    qreal _size;
    QColor _colour;
    qreal _strokeWidth;
};
