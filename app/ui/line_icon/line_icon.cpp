/*
 * Turns an icon's SVG markup into a coloured image and paints it, either through a caller's
 * painter or as a small widget. The widget's paint event calls paintLineIcon(), which finds the
 * device's pixel ratio and asks renderLineIcon() for the image; that draws the document from
 * lineIconDocument() only when the shared cache has no match.
 */
#include "ui/line_icon/line_icon.h"

#include <QCache>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

QString strokeText(qreal strokeWidth)
{
    // A decimal number always, so 2 reads "2.0" as the grid's unit does.
    QString text = QString::number(strokeWidth, 'g', 6);
    if (!text.contains(QLatin1Char('.'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

// Drawn icons are few and small: a bounded cache keyed by everything that changes the pixels.
QCache<QString, QImage> &iconCache()
{
    // Each insert below costs the default 1, so the limit is 4096 images, after which QCache drops
    // the least recently used. QCache does no locking, so use it from one thread.
    static QCache<QString, QImage> cache(4096);
    return cache;
}

} // namespace

QString lineIconDocument(const QString &icon, qreal strokeWidth)
{
    // The arg() call binds before the +, so a percent sign in the icon's markup is never taken for
    // a placeholder.
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
               "fill=\"none\" stroke=\"#000\" stroke-width=\"%1\" stroke-linecap=\"round\" "
               "stroke-linejoin=\"round\">")
               .arg(strokeText(strokeWidth))
           + icon + QStringLiteral("</svg>");
}

QImage renderLineIcon(const QString &icon, qreal size, const QColor &colour, qreal strokeWidth,
                      qreal devicePixelRatio)
{
    // The icon goes in last, because a later arg() would replace any %1-like text inside its
    // markup.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(size)
                            .arg(colour.rgba(), 8, 16)
                            .arg(strokeWidth)
                            .arg(devicePixelRatio)
                            .arg(icon);
    if (const QImage *cached = iconCache().object(key)) {
        return *cached;
    }
    // Rounds up so a fractional size isn't cut off: 18 at ratio 1.25 is 22.5, giving 23 pixels.
    // The drawing below still spans 22.5.
    const int side = std::max(1, int(std::ceil(size * devicePixelRatio)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer renderer(lineIconDocument(icon, strokeWidth).toUtf8());
        renderer.render(&painter, QRectF(0, 0, size * devicePixelRatio, size * devicePixelRatio));
        // Source-in keeps each pixel's coverage and replaces its colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    // Set only after painting: a painter opened on an image with ratio 2 would scale by 2 again,
    // and the sizes above are already in device pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    iconCache().insert(key, new QImage(image));
    return image;
}

void paintLineIcon(QPainter &painter, const QRectF &box, const QString &icon, const QColor &colour,
                   qreal strokeWidth)
{
    // A painter that isn't active has no device, and then counts as ratio 1. Only the box's width
    // sets the size, so the icon comes out square whatever the height.
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage image = renderLineIcon(icon, box.width(), colour, strokeWidth, ratio);
    painter.drawImage(box.topLeft(), image);
}

LineIcon::LineIcon(const QString &icon, qreal size, const QColor &colour, qreal strokeWidth, QWidget *parent)
    : QWidget(parent)
    , _icon(icon)
    , _size(size)
    , _colour(colour)
    , _strokeWidth(strokeWidth)
{
    setFixedSize(sizeHint());
    // Clicks pass through to the widget beneath, so an icon on a button doesn't swallow them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineIcon::setColour(const QColor &colour)
{
    _colour = colour;
    update();
}

QSize LineIcon::sizeHint() const
{
    const int side = int(std::ceil(_size));
    return {side, side};
}

void LineIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintLineIcon(painter, QRectF(0, 0, _size, _size), _icon, _colour, _strokeWidth);
}
