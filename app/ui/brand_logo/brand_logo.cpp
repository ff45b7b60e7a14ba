/*
 * Paints the brand's SVG files into widgets of a fixed size. Each widget works out its size from
 * one number given at construction, and both paint through the same helper, which scales the
 * drawing to the box it gets.
 */
#include "ui/brand_logo/brand_logo.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

// The drawing is fitted to the box, so the caller must pass one with the proportions of the asset.
void paintAsset(QWidget &widget, const QString &path, const QRectF &box, qreal opacity)
{
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    QSvgRenderer renderer(path);
    renderer.render(&painter, box);
}

} // namespace

BrandMark::BrandMark(qreal size, qreal opacity, QWidget *parent)
    : QWidget(parent)
    , _size(size)
    , _opacity(opacity)
{
    setObjectName(QStringLiteral("brand-mark"));
    setFixedSize(sizeHint());
    // Mouse events pass through to the widget behind, so a logo laid over a clickable area does
    // not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize BrandMark::sizeHint() const
{
    // Rounded up so that a fractional size keeps its last pixel: 20.5 gives 21.
    return {int(std::ceil(_size)), int(std::ceil(_size))};
}

void BrandMark::paintEvent(QPaintEvent *)
{
    paintAsset(*this, QStringLiteral(":/assets/brand/isotipo.svg"), QRectF(0, 0, _size, _size), _opacity);
}

BrandLockup::BrandLockup(qreal height, bool onDark, QWidget *parent)
    : QWidget(parent)
    , _height(height)
    , _onDark(onDark)
{
    setObjectName(QStringLiteral("brand-lockup"));
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

qreal BrandLockup::heightForLockupWidth(qreal width)
{
    return width * 573.0 / 2599.0;
}

qreal BrandLockup::widthForLockupHeight(qreal height)
{
    return height * 2599.0 / 573.0;
}

QString BrandLockup::assetPath() const
{
    return _onDark ? QStringLiteral(":/assets/brand/logo-blanco.svg")
                   : QStringLiteral(":/assets/brand/logo.svg");
}

QSize BrandLockup::sizeHint() const
{
    // A height of 40 gives a width of 181.43, so the widget is 181 by 40.
    return {int(std::round(widthForLockupHeight(_height))), int(std::round(_height))};
}

void BrandLockup::paintEvent(QPaintEvent *)
{
    paintAsset(*this, assetPath(), QRectF(0, 0, widthForLockupHeight(_height), _height), 1.0);
}
