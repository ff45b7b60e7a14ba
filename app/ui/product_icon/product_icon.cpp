/*
 * Draws a product's silhouette in one colour over a rounded background, as a tile or a card
 * settled at construction. The look is worked out from the product each time the widget paints. A
 * tile takes its colours and possibly a line drawing from the look, while a card uses the card
 * colours and always the silhouette asset.
 */
#include "ui/product_icon/product_icon.h"

#include "ui/line_icon/line_icon.h"
#include "ui/product_icon/product_icon_look.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>

namespace {

constexpr qreal tileRadius = 8;
constexpr qreal cardRadius = 12;

} // namespace

ProductIcon::ProductIcon(const Product &product, qreal size, std::optional<Card> card, QWidget *parent)
    : QWidget(parent)
    , _product(product)
    , _size(size)
    , _card(card)
{
    const int side = static_cast<int>(std::ceil(size));
    // A card sets only its least height and leaves the width to the layout; a tile is a fixed
    // square, rounded up so that 40.5 becomes 41.
    if (_card) {
        setMinimumHeight(static_cast<int>(std::ceil(_card->height)));
    } else {
        setFixedSize(side, side);
    }
}

// Gives the path without the ":/" prefix that productIconResource adds.
QString ProductIcon::assetFor(const Product &product)
{
    return QLatin1String(productIconLook(product).asset);
}

QSize ProductIcon::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(_size));
    return _card ? QSize(side, static_cast<int>(std::ceil(_card->height))) : QSize(side, side);
}

// Tints in a separate image because SourceIn acts on whatever is already painted: on the widget
// itself it would recolour the background too.
void paintTintedAsset(QPainter &painter, const QRectF &box, const QString &resource, const QColor &colour)
{
    // A 20 by 20 box at ratio 2 is rendered on 40 by 40 pixels, and the ratio set on the image
    // later brings it back to 20 by 20.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image((box.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return;
    }
    image.fill(Qt::transparent);
    {
        QPainter inner(&image);
        QSvgRenderer(resource).render(&inner);
        // Keeps the alpha of the drawn shape and replaces its colour.
        inner.setCompositionMode(QPainter::CompositionMode_SourceIn);
        inner.fillRect(image.rect(), colour);
    }
    image.setDevicePixelRatio(ratio);
    painter.drawImage(box.topLeft(), image);
}

void ProductIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ProductIconLook &look = productIconLook(_product);
    if (_card) {
        const ProductCardColours colours = productCardColours(_product);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()), cardRadius, cardRadius);
        painter.fillPath(frame, QColor::fromRgb(colours.background));
        const qreal glyph = _card->glyphSize;
        const QRectF box(QPointF(width() - glyph, height() - glyph) / 2, QSizeF(glyph, glyph));
        paintTintedAsset(painter, box, productIconResource(look), QColor::fromRgb(colours.foreground));
        return;
    }
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0, 0, _size, _size), tileRadius, tileRadius);
    painter.fillPath(frame, QColor::fromRgb(look.tint));
    // A tile of 50 gets a line drawing of 28 starting at 11, or an asset of 22.4 starting at 13.8.
    const qreal glyph = 0.56 * _size;
    const QColor stroke = QColor::fromRgb(look.stroke);
    if (*look.linePath != '\0') {
        const QRectF box(QPointF(_size - glyph, _size - glyph) / 2, QSizeF(glyph, glyph));
        paintLineIcon(painter, box, QStringLiteral("<path d=\"%1\"/>").arg(QLatin1String(look.linePath)),
                      stroke, 1.5);
        return;
    }
    const qreal drawn = 0.8 * glyph;
    const QRectF box(QPointF(_size - drawn, _size - drawn) / 2, QSizeF(drawn, drawn));
    paintTintedAsset(painter, box, productIconResource(look), stroke);
}
