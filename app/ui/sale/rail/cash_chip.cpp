#include "ui/sale/rail/cash_chip.h"

#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/design/tokens/l_tokens.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr qreal chipHeight = 44;
constexpr qreal amountSize = 16;
constexpr qreal codeSize = 10;
constexpr double disabledOpacity = 0.45;

} // namespace

CashChip::CashChip(const QString &key, const QString &text, const QString &code, bool selected,
                   std::function<void()> onTap, QWidget *parent)
    : LChoiceFace(parent)
    , _text(text)
    , _code(code)
{
    setObjectName(key);
    setAccessibleName(code.isEmpty() ? text : text + QLatin1Char(' ') + code);
    const bool enabled = static_cast<bool>(onTap);
    setFace(selected, std::move(onTap));
    setEnabled(enabled);
    setMinimumHeight(int(chipHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CashChip::sizeHint() const
{
    const QFontMetricsF metrics(lFont(amountSize, 700, LFigures::tabular));
    return {int(metrics.horizontalAdvance(_text) + 40), int(chipHeight)};
}

void CashChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(disabledOpacity);
    }
    const QRectF box = rect();
    fillRounded(painter, box, LRadius::control,
                QColor::fromRgba(isSelected() ? LPalette::navy : LPalette::quietFill));
    if (isDown()) {
        fillRounded(painter, box, LRadius::control,
                    withOpacity(LPalette::ink, LPalette::pressedOverlayOpacity));
    }
    const QColor ink = QColor::fromRgba(isSelected() ? LPalette::surface : LPalette::ink);
    const QFont amountFont = lFont(amountSize, 700, LFigures::tabular);
    const QFont codeFont = lFont(codeSize, 600);
    const qreal amountWidth = QFontMetricsF(amountFont).horizontalAdvance(_text);
    const qreal codeWidth =
        _code.isEmpty() ? 0 : QFontMetricsF(codeFont).horizontalAdvance(QLatin1Char(' ') + _code);
    const qreal left = box.center().x() - (amountWidth + codeWidth) / 2;
    painter.setPen(ink);
    painter.setFont(amountFont);
    const QRectF amountBox(left, box.top(), amountWidth, box.height());
    painter.drawText(amountBox, Qt::AlignVCenter | Qt::AlignLeft, _text);
    if (!_code.isEmpty()) {
        painter.setFont(codeFont);
        painter.drawText(QRectF(left + amountWidth, box.top(), codeWidth + 2, box.height() - 1),
                         Qt::AlignVCenter | Qt::AlignLeft, QLatin1Char(' ') + _code);
    }
}
