/*
 * Paints soft shadows, rounded fills and round hover shades for the controls. paintShadow has
 * blurredMask draw the shape as alpha and soften it with boxBlurLine, tints the result and keeps
 * the image in a cache shared by all callers, so the costly blur runs only for a new combination
 * of size, radii, blur and colour. The cache is a plain static without a lock, so painting must
 * stay on one thread.
 */
#include "ui/design/tokens/l_paint.h"

#include "ui/design/tokens/l_tokens.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// One pass of a running-sum box blur over the alpha of one row or column.
void boxBlurLine(uchar *alpha, int count, int stride, int radius, std::vector<int> &scratch)
{
    // The line is overwritten while the window still needs its old values, so those are read from
    // a copy.
    scratch.assign(count, 0);
    for (int i = 0; i < count; ++i) {
        scratch[i] = alpha[static_cast<std::ptrdiff_t>(i) * stride];
    }
    int sum = 0;
    const int window = 2 * radius + 1;
    for (int i = -radius; i <= radius; ++i) {
        sum += (i >= 0 && i < count) ? scratch[i] : 0;
    }
    for (int i = 0; i < count; ++i) {
        // Places beyond the ends count as zero but still count in the divisor, so alpha fades
        // towards the borders. With radius 1 the values 0, 255, 0 become 85, 85, 85.
        alpha[static_cast<std::ptrdiff_t>(i) * stride] = uchar(sum / window);
        const int leaving = i - radius;
        const int entering = i + radius + 1;
        sum += (entering < count ? scratch[entering] : 0) - (leaving >= 0 ? scratch[leaving] : 0);
    }
}

QImage blurredMask(QSize size, qreal margin, qreal topRadius, qreal bottomRadius, qreal sigma)
{
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The inner block ends the painter before the blur reads and writes the pixels directly.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r(margin, margin, size.width() - 2 * margin, size.height() - 2 * margin);
        QPainterPath path;
        path.addRoundedRect(r, topRadius, topRadius);
        if (bottomRadius != topRadius) {
            QPainterPath lower;
            lower.addRect(r.adjusted(0, r.height() / 2, 0, 0));
            path = path.united(lower);
        }
        painter.fillPath(path, Qt::black);
    }
    // Three box blurs come close to a Gaussian of the same sigma.
    const int radius = std::max(1, int(std::lround(std::sqrt(4.0 * sigma * sigma + 1.0) / 2.0)));
    std::vector<int> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < mask.height(); ++y) {
            boxBlurLine(mask.scanLine(y), mask.width(), 1, radius, scratch);
        }
        // A column steps by bytesPerLine, not by the width, because QImage pads its rows to a
        // multiple of four bytes.
        for (int x = 0; x < mask.width(); ++x) {
            boxBlurLine(mask.bits() + x, mask.height(), int(mask.bytesPerLine()), radius, scratch);
        }
    }
    return mask;
}

} // namespace

void paintShadow(QPainter &painter, const QRectF &shape, qreal topRadius, qreal bottomRadius,
                 const LShadow &shadow)
{
    if (shadow.colour.alpha() == 0 || shape.isEmpty()) {
        return;
    }
    // A blur of 8 gives sigma 5.12 and a margin of 16, so a 100 by 40 shape needs a 132 by 72
    // image. The box radius is then 5, and three passes spread 15 pixels, which stays inside the
    // margin.
    const qreal sigma = shadow.blur > 0 ? shadow.blur * 0.57735 + 0.5 : 0;
    const qreal margin = std::ceil(sigma * 3);
    const QSize size(int(std::ceil(shape.width() + 2 * margin)), int(std::ceil(shape.height() + 2 * margin)));
    static QCache<QString, QImage> cache(64);
    // Position and offset are left out of the key, since they only decide where the finished image
    // is drawn; a control that moves reuses its shadow.
    const QString key = QStringLiteral("%1x%2|%3|%4|%5|%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(topRadius)
                            .arg(bottomRadius)
                            .arg(sigma)
                            .arg(shadow.colour.rgba(), 8, 16);
    if (!cache.contains(key)) {
        const QImage mask = sigma > 0 ? blurredMask(size, margin, topRadius, bottomRadius, sigma)
                                      : blurredMask(size, margin, topRadius, bottomRadius, 0.1);
        QImage tinted(size, QImage::Format_ARGB32_Premultiplied);
        tinted.fill(shadow.colour);
        QPainter tint(&tinted);
        // DestinationIn keeps the colour in proportion to the mask's alpha, so the mask alone
        // shapes the shadow.
        tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tint.drawImage(0, 0, mask);
        tint.end();
        // The cache owns the image and may delete it on a later insert, so the pointer from
        // object() is used at once and not kept.
        cache.insert(key, new QImage(tinted));
    }
    painter.drawImage(QPointF(shape.left() - margin, shape.top() - margin + shadow.offsetY),
                      *cache.object(key));
}

void fillRounded(QPainter &painter, const QRectF &rect, qreal radius, const QColor &colour)
{
    if (colour.alpha() == 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void paintRoundTapShade(QPainter &painter, const QRectF &circle, bool hovered, bool down)
{
    if (!hovered && !down) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Pressed wins over hovered when both hold.
    const double opacity = down ? LPalette::pressedOverlayOpacity : LPalette::hoverOverlayOpacity;
    painter.setBrush(withOpacity(LPalette::ink, opacity));
    painter.drawEllipse(circle);
    painter.restore();
}
