/*
 * Works out the bar modules when the code is set and paints from them on later repaints; a code
 * that gives no modules leaves the widget blank at its usual fixed size.
 */
#include "ui/labels/ean13_barcode.h"

#include "ticket/shelf_label.h"

#include <QPainter>

#include <cmath>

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
    // Rounded up so the last bars are not cut: a height of 34 gives 54.4, hence 55 wide.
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
