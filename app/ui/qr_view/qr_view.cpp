#include "ui/qr_view/qr_view.h"

#include "ui/design/tokens/l_tokens.h"

#include <QPainter>
#include <QPainterPath>
#include <qrencode.h>

#include <cmath>
#include <memory>

std::optional<QrMatrix> encodeQr(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0 asks for the smallest version that holds the data; libqrencode keeps the first
    // mask of the lowest penalty.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code) {
        return std::nullopt;
    }
    QrMatrix matrix;
    matrix.side = code->width;
    matrix.dark.resize(std::size_t(code->width) * std::size_t(code->width));
    for (std::size_t i = 0; i < matrix.dark.size(); ++i) {
        matrix.dark[i] = (code->data[i] & 1) != 0;
    }
    return matrix;
}

QrView::QrView(const QString &data, qreal size, const QString &label, QWidget *parent)
    : QWidget(parent)
    , _size(size)
{
    setObjectName(QStringLiteral("qr-view"));
    setAccessibleName(label);
    setFixedSize(sizeHint());
    setData(data);
}

void QrView::setData(const QString &data)
{
    _matrix = encodeQr(data);
    update();
}

qreal QrView::moduleSide() const
{
    return _matrix ? _size / (_matrix->side + 4) : 0;
}

QSize QrView::sizeHint() const
{
    return {int(std::ceil(_size)), int(std::ceil(_size))};
}

void QrView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, _size, _size), Qt::white);
    if (!_matrix) {
        return;
    }
    const qreal m = moduleSide();
    // Each dark module is m + 0.4 wide so neighbours overlap; filling them as one shape leaves
    // no seam between them at any size.
    QPainterPath modules;
    modules.setFillRule(Qt::WindingFill);
    for (int r = 0; r < _matrix->side; ++r) {
        for (int c = 0; c < _matrix->side; ++c) {
            if (_matrix->isDark(r, c)) {
                modules.addRect(QRectF((c + 2) * m, (r + 2) * m, m + 0.4, m + 0.4));
            }
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(modules, QColor::fromRgba(LPalette::ink));
}
