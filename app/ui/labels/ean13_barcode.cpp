#include "ui/labels/ean13_barcode.h"

#include "ticket/shelf_label.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr int quietModules = 9;
constexpr int allModules = 95 + 2 * quietModules;

} // namespace

void paintEan13(QPainter &painter, const std::vector<bool> &modules, const QRectF &area, const QColor &colour)
{
    const qreal module = area.width() / allModules;
    for (std::size_t at = 0; at < modules.size(); ++at) {
        if (modules[at]) {
            // The extra hundredth makes neighbouring bars touch without a hairline between them.
            const qreal left = area.left() + (static_cast<qreal>(at) + quietModules) * module;
            painter.fillRect(QRectF(left, area.top(), module + 0.01, area.height()), colour);
        }
    }
}

Ean13Barcode::Ean13Barcode(const QString &code, qreal height, const QColor &colour, QWidget *parent)
    : QWidget(parent)
    , _modules(ean13Modules(code))
    , _height(height)
    , _colour(colour)
{
    setFixedSize(sizeHint());
}

void Ean13Barcode::setCode(const QString &code)
{
    _modules = ean13Modules(code);
    update();
}

void Ean13Barcode::setColour(const QColor &colour)
{
    _colour = colour;
    update();
}

QSize Ean13Barcode::sizeHint() const
{
    return {static_cast<int>(std::ceil(_height * 1.6)), static_cast<int>(std::ceil(_height))};
}

void Ean13Barcode::paintEvent(QPaintEvent *)
{
    if (!_modules) {
        return;
    }
    QPainter painter(this);
    paintEan13(painter, *_modules, QRectF(0, 0, _height * 1.6, _height), _colour);
}
